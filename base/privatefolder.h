#pragma once

#include <QString>

// The folder of the current user alone where the updater keeps what it will run or trust: the
// package, its partial file, its lock, and the launcher copied for each run. It lives in the
// user's own cache folder rather than in the shared temporary folder: there another user could
// create the name first, and a folder he owns can neither be used nor removed by us, which would
// block every update for good. Nobody else can create anything in the user's cache folder, as
// long as it and the folders above it are closed to others, which is checked before each use.
QString privateFolderPath();

// Creates the private folder when it is missing and checks it before a use: made by us, mode
// 0700 (on Windows an access list for the user alone), never a link, and every folder on the
// way to it the user's or the system's and closed to others' writing. What another user left in
// its place is moved aside where the user may do so. Returns why it cannot be used, or an empty
// text when it can, with `where` naming the folder at fault; every refusal is logged with its
// reason.
QString preparePrivateFolder(QString* where = nullptr);

// Why the file at `path` must not be used, or an empty text when it may: a link, not a regular
// file, not the user's own, or writable by others, or the same of its folder. A refusal is
// logged with its reason.
QString untrustedFileReason(const QString& path);
