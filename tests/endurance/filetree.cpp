/*
 * Takes snapshots of a folder tree and compares them. snapshotFileTree walks the tree recursively,
 * hidden and system entries included, and maps each relative path to a text: "folder" for a
 * folder, or a file's size and modification time in milliseconds. Any write that changes a file's
 * size or time therefore changes its text. fileTreeChanges turns two snapshots into readable
 * lines, and some paths may be exempted.
 */
#include "filetree.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

FileTree snapshotFileTree(const QString& root, const QStringList& skipped)
{
    FileTree tree;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = base.relativeFilePath(info.filePath());
        bool isSkipped = false;
        // The skip test matches a path only at a separator: with "tmp" skipped, "tmp" and "tmp/a"
        // are left out but "tmpfile" is kept. The iterator still walks skipped folders; their
        // entries are just not recorded.
        for (const QString& folder : skipped)
            isSkipped = isSkipped || path == folder || path.startsWith(folder + "/");
        if (isSkipped)
            continue;
        tree.insert(path, info.isDir() ? QString("folder")
                                       : QString("%1 bytes, modified %2")
                                             .arg(info.size())
                                             .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return tree;
}

QStringList fileTreeChanges(const FileTree& before, const FileTree& after, const QStringList& allowedPrefixes)
{
    // The match is on text, not on folders: the prefix "cache/DownLoadProcess" also covers
    // "cache/DownLoadProcess.log".
    const auto allowed = [&allowedPrefixes](const QString& path) {
        for (const QString& prefix : allowedPrefixes) {
            if (path.startsWith(prefix))
                return true;
        }
        return false;
    };
    QStringList changes;
    // QMap keeps its keys sorted, so added and changed lines come out in path order, and all
    // removed lines follow them.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key())) {
            if (!allowed(it.key()))
                changes << "added " + it.key() + " (" + it.value() + ")";
        } else if (before.value(it.key()) != it.value() && !allowed(it.key())) {
            changes << "changed " + it.key() + " (" + before.value(it.key()) + " -> " + it.value() + ")";
        }
    }
    // Removals are reported even under an allowed prefix; the prefixes only exempt additions and
    // changes.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changes << "removed " + it.key();
    }
    return changes;
}
