#pragma once

#include <QString>

// Copies the tree under fromDir into toDir: folders recursively, hidden entries left out, and,
// with coverFileIfExist, files already present in toDir replaced. toDir is created if missing,
// one level only, so its parent must exist. Stops at the first failure and returns false,
// leaving what was copied so far in place.
bool copyDirectoryFiles(const QString& fromDir, const QString& toDir, bool coverFileIfExist);
