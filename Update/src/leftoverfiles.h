#pragma once

#include <QString>

// What earlier runs leave behind and no run will use again: without clearing it, every update
// would leave a launcher copy (with its runtime) and the package on the disk.

// Removes every launcher run folder ("InstallerProcess-XXXXXX") in `parent` that nobody uses any
// more (RunFolderUse), whatever its age. Anything else there is left alone, as are links and
// files under that name.
void removeUnusedRunFolders(const QString& parent);

// Removes the package `packagePath` and its lock file once the host's installed version is at
// least `packageVersion`: it has been installed and will never be run again. Only a file directly
// in the private folder is touched, and nothing while a live updater holds the package's lock.
void removeInstalledPackage(const QString& packagePath, const QString& packageVersion,
                            const QString& installedVersion);
