/*
 * Copies a directory tree recursively, depth first, stopping at the first failure.
 */
#include "directorycopy.h"

#include "scopetrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist)
{
    ScopeTrace trace("copyDirectoryFiles");
    const QDir sourceDir(fromDir);
    QDir targetDir(toDir);
    // mkdir creates one level only, so a missing parent makes the whole copy fail.
    if (!targetDir.exists() && !targetDir.mkdir(targetDir.absolutePath()))
        return false;

    const QFileInfoList entries = sourceDir.entryInfoList(QDir::NoFilter, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Skipped so that the recursion does not reenter the same folder or climb to its parent.
        if (entry.fileName() == "." || entry.fileName() == "..")
            continue;
        if (entry.isDir()) {
            if (!copyDirectoryFiles(entry.filePath(), targetDir.filePath(entry.fileName()), coverFileIfExist))
                return false;
            continue;
        }
        // The result of remove is ignored. QFile::copy will not overwrite, so an existing file
        // that could not be removed, or any existing file without coverFileIfExist, makes the copy
        // below fail.
        if (coverFileIfExist && targetDir.exists(entry.fileName()))
            targetDir.remove(entry.fileName());
        if (!QFile::copy(entry.filePath(), targetDir.filePath(entry.fileName())))
            return false;
    }
    return true;
}
