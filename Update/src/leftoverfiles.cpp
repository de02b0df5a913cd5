/*
 * Clears what earlier updater runs left behind: launcher run folders nobody marks in use, and a
 * package whose version the host already has. Each failed removal is logged and passed over, so
 * one stuck entry does not stop the rest.
 */
#include "leftoverfiles.h"

#include "packagefile.h"
#include "packagelock.h"
#include "privatefolder.h"
#include "runfolderuse.h"
#include "signeddescription.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

void removeUnusedRunFolders(const QString& parent)
{
    const QFileInfoList folders =
        QDir(parent).entryInfoList({"InstallerProcess-*"}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        // The wildcard also matches names isRunFolderName rejects. Those are skipped, as are
        // folders still marked in use.
        if (!RunFolderUse::isRunFolderName(folder.fileName()) ||
            RunFolderUse::inUse(folder.absoluteFilePath()))
            continue;
        if (QDir(folder.absoluteFilePath()).removeRecursively())
            qDebug().noquote() << "removed the launcher folder of an earlier run:"
                               << folder.absoluteFilePath();
        else
            qDebug().noquote() << "the launcher folder of an earlier run could not be removed:"
                               << folder.absoluteFilePath();
    }
}

void removeInstalledPackage(const QString& packagePath, const QString& packageVersion,
                            const QString& installedVersion)
{
    const QFileInfo package(packagePath);
    // Only a file directly in the private folder, whose name unsafePackageNameReason accepts and
    // whose version is known, is a candidate; anything else leaves everything in place.
    if (packagePath.isEmpty() || packageVersion.isEmpty() ||
        QDir::cleanPath(package.absolutePath()) != QDir::cleanPath(privateFolderPath()) ||
        !unsafePackageNameReason(package.fileName()).isEmpty())
        return;
    // Versions compareVersions cannot order keep the package. Installed 2.1 against package 2.0
    // removes it, while 1.9 against 2.0 keeps it.
    const std::optional<int> order = SignedDescription::compareVersions(installedVersion, packageVersion);
    if (!order || *order < 0)
        return;
    const QString lockPath = packagePath + ".lock";
    const QFileInfo lock(lockPath);
    // A lock that staleReason finds nothing wrong with belongs to a live updater. An absent or
    // stale lock lets the removal go on, and that stale lock is removed with it.
    if ((lock.exists() || lock.isSymLink()) && PackageLock::staleReason(lockPath).isEmpty()) {
        qDebug().noquote() << "the installed package is kept, another updater holds it:" << packagePath;
        return;
    }
    // Whatever stands at these names in the private folder is ours; a link goes, not what it
    // points at.
    bool removed = false;
    for (const QString& path : {packagePath, lockPath}) {
        const QFileInfo entry(path);
        if (!entry.exists() && !entry.isSymLink())
            continue;
        if (QFile::remove(path))
            removed = true;
        else
            qDebug().noquote() << "could not remove" << path;
    }
    if (removed)
        qDebug().noquote() << QString("removed the package of version %1, installed (the host has %2):")
                                  .arg(packageVersion, installedVersion)
                           << packagePath;
}
