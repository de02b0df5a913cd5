#include "privatefolder.h"

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString privateFolderPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    return cache + "/Update/private";
}

QString preparePrivateFolder()
{
    const QString folder = privateFolderPath();
    QString refusal;
    if (folder.isEmpty())
        refusal = QString("this user has no cache folder");
    else if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        refusal = QString("cannot create %1").arg(QFileInfo(folder).absolutePath());
    else
        refusal = QString::fromStdString(platform::makePrivateFolder(folder.toStdString()));
    if (!refusal.isEmpty())
        qDebug().noquote() << "the private folder cannot be used:" << refusal;
    return refusal;
}

QString untrustedFileReason(const QString& path)
{
    QString reason = QString::fromStdString(platform::untrustedFileReason(path.toStdString()));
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
