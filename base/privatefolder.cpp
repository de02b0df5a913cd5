/*
 * Finds and vets the updater's private folder under the user's generic cache location, and vets
 * single files, through the platform checks, logging every refusal. privateFolderPath only builds
 * the path, while preparePrivateFolder also creates and checks the folder and logs each item moved
 * aside. untrustedFileReason checks the file first and its folder after.
 */
#include "privatefolder.h"

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString privateFolderPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // With no cache location there is no path, and an empty text is returned.
    if (cache.isEmpty())
        return QString();
    return cache + "/Update/private";
}

QString preparePrivateFolder(QString* where)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString refusal;
    QString culprit;
    if (cache.isEmpty()) {
        refusal = QString("this user has no cache folder");
    } else {
        std::string place;
        std::string movedAside;
        refusal = QString::fromStdString(
            platform::makeTrustedFolder(QDir::cleanPath(QDir(cache).absolutePath()).toStdString(),
                                        "Update/private", &place, &movedAside));
        culprit = QString::fromStdString(place);
        // The moved items come back as one newline-separated text; empty pieces are dropped.
        for (const QString& moved : QString::fromStdString(movedAside).split('\n', Qt::SkipEmptyParts))
            qDebug().noquote() << "moved out of the way of the private folder:" << moved;
    }
    if (!refusal.isEmpty())
        qDebug().noquote() << "the private folder cannot be used:" << refusal;
    if (where)
        *where = refusal.isEmpty() ? QString() : culprit;
    return refusal;
}

QString untrustedFileReason(const QString& path)
{
    QString reason = QString::fromStdString(platform::untrustedFileReason(path.toStdString()));
    // The folder is checked only when the file itself passes, so at most one reason is reported.
    if (reason.isEmpty()) {
        const QString folderReason = QString::fromStdString(
            platform::untrustedFolderReason(QFileInfo(path).absolutePath().toStdString()));
        if (!folderReason.isEmpty())
            reason = QString("its folder cannot be trusted: %1").arg(folderReason);
    }
    if (!reason.isEmpty())
        qDebug().noquote()
            << "file refused, only a file of this user's own that nobody else can write is used:" << path
            << reason;
    return reason;
}
