#pragma once

#include "launcherarguments.h"
#include "runfolderuse.h"
#include "updatefailure.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class PackageCheck;
class PackageLock;

// Hands the verified package to the installer launcher: takes the package's lock, makes sure the
// file is still the one that was verified, copies the launcher's folder out of the updater's
// installation and starts the launcher detached, once per run.
class InstallationHandOff : public QObject
{
    Q_OBJECT
public:
    // True once the run is ending: a failed hand-off then offers nothing.
    using RunEnding = std::function<bool()>;

    InstallationHandOff(PackageLock& lock, PackageCheck& check, RunEnding runEnding,
                        QObject* parent = nullptr);

    // Where the launcher's folder is copied to: a new folder made for the run inside `folder`
    // ("copyInstallPath"), or inside the private folder when it is empty or refused (see
    // refusedLauncherFolderReason); a refusal is logged.
    void setLauncherFolder(const QString& folder);
    // Where the launcher's folder is copied from: "InstallerProcess" beside the program, unless
    // a test lays out an installation of its own.
    void setLauncherSource(const QString& folder) { m_launcherSource = folder; }

    // Starts the launcher with the arguments these inputs give, unless it was started before in
    // this run.
    void run(const LauncherInputs& inputs);
    bool launcherStarted() const { return !m_installationPending; }
    // What the launcher's copy takes on the disk of `folder`, or 0 when it is copied to another
    // disk ("copyInstallPath").
    qint64 launcherCopyBytes(const QString& folder) const;

signals:
    // The launcher runs: the host is to be asked to close.
    void handedOff();
    // Nothing was started; a later run() may hand off again.
    void notStarted(const UpdateFailure& failure);

private:
    // The kind of a failed start, from what the start left behind.
    UpdateFailure handOffFailure(const QString& packagePath, const QString& refused);
    // Why the launcher was not started, or an empty text once it runs.
    QString startLauncher(const QString& packagePath, const QStringList& arguments,
                          const LauncherInputs& inputs);
    // The launcher's working folder, new for this run and with the launcher copied in, or an
    // empty text when it could not be made.
    QString getInstallatePath();
    // A new folder for this run inside `parent` with the launcher copied from `source`, or an
    // empty text with the reason logged.
    QString copyLauncherInto(const QString& parent, const QString& source);

    PackageLock& m_lock;
    PackageCheck& m_check;
    RunEnding m_runEnding;
    QString m_launcherFolder;
    QString m_launcherSource;
    // The last copy of the launcher did not fit on its disk.
    bool m_launcherCopyShort = false;
    // The launcher is started at most once per run, whatever asks for it.
    bool m_installationPending = true;
    // This run's launcher folder is marked in use from its making to the end of the run; the
    // launcher marks it too while it runs.
    RunFolderUse m_runFolderUse;
};
