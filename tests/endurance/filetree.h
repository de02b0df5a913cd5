#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Every file and folder under a root, hidden ones included, by path relative to the root, with
// its kind, size and modification time: two snapshots show what was written in between.
using FileTree = QMap<QString, QString>;

// Folders named in `skipped` (relative paths) are left out with everything below them.
FileTree snapshotFileTree(const QString& root, const QStringList& skipped = {});

// What was added, removed or changed between two snapshots, one readable line each; entries
// under one of `allowedPrefixes` may be added or changed without notice.
QStringList fileTreeChanges(const FileTree& before, const FileTree& after,
                            const QStringList& allowedPrefixes = {});
