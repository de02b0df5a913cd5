#pragma once

#include <QString>

// Where the installer launcher is copied for a run: a fresh folder made for that run alone,
// inside the private folder, or inside the host's "copyInstallPath" when that can be trusted.

// Why `folder` ("copyInstallPath") may not receive the launcher, or an empty text when it may: a
// relative path (it would depend on the working folder), a ".." component, or the installed
// launcher folder `installedFolder` or anything inside it (the copy would replace the very
// launcher every later update needs).
QString refusedLauncherFolderReason(const QString& folder, const QString& installedFolder);

// Makes a new folder named "InstallerProcess-" and a unique tail inside `parent`, which must
// exist, be the user's own and closed to others' writing. The new folder never existed before,
// so nobody can have put anything in it. The folders that earlier runs made there and that nobody
// uses any more go first (removeUnusedRunFolders). Returns its path, or an empty text with
// `refusal` saying why.
QString makeRunFolder(const QString& parent, QString* refusal);
