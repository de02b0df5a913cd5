#pragma once

#include <QString>

// The folder of the current user alone where the updater keeps what it will run or trust: the
// package, its partial file, its lock, and the launcher copied for each run. It lives in the
// user's own cache folder rather than in the shared temporary folder: there another user could
// create the name first, and a folder he owns can neither be used nor removed by us, which would
// block every update for good. Nobody else can create anything in the user's cache folder.
QString privateFolderPath();

// Creates the private folder when it is missing and checks it before a use: made by us, mode
// 0700 (on Windows an access list for the user alone), never a link. Returns why it cannot be
// used, or an empty text when it can; every refusal is logged with its reason.
QString preparePrivateFolder();

// Why the file at `path` must not be used, or an empty text when it may: a link, not a regular
// file, not the user's own, or writable by others, or the same of its folder. A refusal is
// logged with its reason.
QString untrustedFileReason(const QString& path);
