#pragma once

#include <QString>

// <generic cache>/<program base name>/log, created if missing; separators are "/".
QString getLogPath();

// Deletes the oldest entries of dirPath until at most maxCount - 1 remain ("." and ".." never
// count and are never deleted). The updater calls it with 12, which keeps the 11 newest.
void removeOldLogFiles(int maxCount, const QString& dirPath);
