/*
 * Finds or creates the updater's log folder under the generic cache location, named after the
 * program, and trims that folder to a fixed number of the newest entries.
 */
#include "logfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString getLogPath()
{
    const QString base =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QDir::separator() + QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    QDir().mkpath(base);
    const QString path = QDir::cleanPath(base + QDir::separator() + "log");
    if (!QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

void removeOldLogFiles(int maxCount, const QString& dirPath)
{
    // QDir::Time lists the newest entries first, so walking from the end deletes the oldest. The
    // list includes "." and "..", which is why 2 is taken off its size.
    QStringList list = QDir(dirPath).entryList(QDir::NoFilter, QDir::Time);
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.size() - 2 <= maxCount - 1)
            break;
        const QString& entry = list.at(i);
        if (entry == "." || entry == "..")
            continue;
        QFile::remove(dirPath + QDir::separator() + entry);
        list.removeAt(i);
    }
}
