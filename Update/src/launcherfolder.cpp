/*
 * Decides whether a host-given folder may receive the launcher copy, and makes the fresh per-run
 * folder it is copied into. refusedLauncherFolderReason compares both paths after resolvedPath has
 * resolved their links, so a link leading into the installed launcher folder is caught.
 * makeRunFolder checks the parent, clears unused run folders, creates a unique folder and then
 * checks that folder too.
 */
#include "launcherfolder.h"

#include "leftoverfiles.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

#ifdef Q_OS_WIN
// On Windows "C:/App" and "c:/app" compare as the same folder.
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// The path with every link of its existing part resolved; the part that does not exist yet is
// kept as written.
QString resolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Walks up until canonicalFilePath finds an existing entry, collecting the missing tail in
    // `rest`. For example, with /a existing and /a/b/c not, `rest` becomes "/b/c" and the result
    // is the resolved /a followed by "/b/c".
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const QFileInfo info(existing);
        const QString parent = info.path();
        // At the root the parent equals the path itself; when even the root does not resolve, the
        // cleaned input is returned unresolved.
        if (parent == existing)
            break;
        rest = "/" + info.fileName() + rest;
        existing = parent;
    }
    return QDir::cleanPath(path);
}

} // namespace

QString refusedLauncherFolderReason(const QString& folder, const QString& installedFolder)
{
    if (QDir::isRelativePath(folder))
        return QString("it is a relative path");
    // Backslashes become slashes first, so "a\..\b" is caught on every platform.
    const QStringList parts = QString(folder).replace('\\', '/').split('/');
    if (parts.contains(".."))
        return QString("it holds a \"..\" component");
    const QString installed = resolvedPath(installedFolder);
    const QString target = resolvedPath(folder);
    // The added "/" keeps a sibling such as /opt/app2 from counting as inside /opt/app.
    if (target.compare(installed, pathCase) == 0 || target.startsWith(installed + "/", pathCase))
        return QString("it is the installed launcher folder %1 or inside it").arg(installedFolder);
    return QString();
}

QString makeRunFolder(const QString& parent, QString* refusal)
{
    refusal->clear();
    const QString parentProblem =
        QString::fromStdString(platform::untrustedFolderReason(parent.toStdString()));
    if (!parentProblem.isEmpty()) {
        *refusal = QString("%1 cannot hold the launcher: %2").arg(parent, parentProblem);
        return QString();
    }
    removeUnusedRunFolders(parent);
    QTemporaryDir folder(parent + "/InstallerProcess-XXXXXX");
    if (!folder.isValid()) {
        *refusal = QString("cannot make a new folder in %1: %2").arg(parent, folder.errorString());
        return QString();
    }
    // It stays after the run: the launcher runs from it once the updater has ended.
    folder.setAutoRemove(false);
    // The new folder is checked itself as well. A refused one stays on the disk, since
    // auto-removal was turned off above.
    const QString problem =
        QString::fromStdString(platform::untrustedFolderReason(folder.path().toStdString()));
    if (!problem.isEmpty()) {
        *refusal = QString("the new folder %1 cannot hold the launcher: %2").arg(folder.path(), problem);
        return QString();
    }
    return folder.path();
}
