#include "installationhandoff.h"

#include "directorycopy.h"
#include "launcherfolder.h"
#include "packagecheck.h"
#include "packagelock.h"
#include "platform.h"
#include "privatefolder.h"
#include "scopetrace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

namespace {
// What copying the tree under `folder` takes on a disk of this block size: every file's size,
// rounded up to whole blocks, and a block for each folder.
qint64 bytesToCopy(const QString& folder, qint64 blockSize)
{
    const qint64 block = qMax<qint64>(blockSize, 1);
    qint64 total = block;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const qint64 size = it.fileInfo().isDir() ? 0 : it.fileInfo().size();
        total += qMax(block, (size + block - 1) / block * block);
    }
    return total;
}
} // namespace

InstallationHandOff::InstallationHandOff(PackageLock& lock, PackageCheck& check, RunEnding runEnding,
                                         QObject* parent)
    : QObject(parent), m_lock(lock), m_check(check), m_runEnding(std::move(runEnding)),
      m_launcherSource(QCoreApplication::applicationDirPath() + "/InstallerProcess")
{
}

void InstallationHandOff::run(const LauncherInputs& inputs)
{
    if (!m_installationPending)
        return;
    m_installationPending = false;

    const QStringList arguments = launcherArguments(inputs);
    qDebug() << "process.startDetached InstallationProcess" << arguments;
    const QString refused = startLauncher(arguments.first(), arguments, inputs);
    if (refused.isEmpty()) {
        emit handedOff();
        return;
    }
    if (m_runEnding())
        return;
    // The host stays: closing it for an installation that cannot happen would only lose the
    // user's work. Nothing was started, so a later try may hand off again.
    qDebug().noquote() << "installation not started, the host is not asked to close:" << refused;
    m_installationPending = true;
    emit notStarted(handOffFailure(arguments.first(), refused));
}

UpdateFailure InstallationHandOff::handOffFailure(const QString& packagePath, const QString& refused)
{
    // The lock is the first thing the launcher's start needs; a package that another run holds
    // is that run's to install.
    if (!m_lock.holds(packagePath)) {
        UpdateFailure failure = m_lock.failure();
        failure.detail = refused;
        return failure;
    }
    if (m_launcherCopyShort)
        return {UpdateFailure::Kind::Disk, refused};
    const std::optional<VerifiedPackage>& verified = m_check.verifiedPackage();
    // Read again only on this failure path: a package changed since it was verified must be
    // downloaded afresh, while one that still matches is handed off again on "Try Again".
    if (!verified || verified->path != packagePath || !m_check.stillMatches(*verified))
        return {UpdateFailure::Kind::PackageRefused, refused};
    return {UpdateFailure::Kind::InstallerNotStarted, refused};
}

qint64 InstallationHandOff::launcherCopyBytes(const QString& folder) const
{
    const QStorageInfo disk(folder);
    if (!m_launcherFolder.isEmpty() && QStorageInfo(m_launcherFolder).rootPath() != disk.rootPath())
        return 0;
    return bytesToCopy(m_launcherSource, disk.blockSize());
}

void InstallationHandOff::setLauncherFolder(const QString& folder)
{
    m_launcherFolder.clear();
    if (folder.isEmpty())
        return;
    const QString refused =
        refusedLauncherFolderReason(folder, QCoreApplication::applicationDirPath() + "/InstallerProcess");
    if (!refused.isEmpty()) {
        qDebug().noquote() << "copyInstallPath refused, the launcher goes to the private folder:" << folder
                           << refused;
        return;
    }
    m_launcherFolder = folder;
}

QString InstallationHandOff::startLauncher(const QString& packagePath, const QStringList& arguments,
                                           const LauncherInputs& inputs)
{
    m_launcherCopyShort = false;
    if (!m_lock.lock(packagePath))
        return QString("the package's lock cannot be held: %1").arg(m_lock.refusal());
    // The package may have changed since it was verified; the launcher runs only what matched,
    // by both digests, and checks them once more itself from the file it starts.
    const std::optional<VerifiedPackage>& verified = m_check.verifiedPackage();
    if (!verified || verified->path != packagePath || !m_check.stillMatches(*verified))
        return QString("%1 is not the package that was verified").arg(packagePath);
    const QString folder = getInstallatePath();
    if (folder.isEmpty())
        return QString("the launcher folder could not be prepared");
    const QString program = folder + "/InstallationProcess.exe";
    // Started from the very file that was copied and checked, through its open descriptor (on
    // Windows an open handle that keeps anyone from changing it): the name may be taken by
    // something else between the check and the start, the open file cannot.
    std::string refusal;
    const platform::FileHandle file = platform::openFileToRun(program.toStdString(), &refusal);
    if (file == platform::kNoFile)
        return QString("%1 cannot be started: %2").arg(program, QString::fromStdString(refusal));
    const bool started = QProcess::startDetached(
        QString::fromStdString(platform::pathToStartOpenFile(file, program.toStdString())),
        arguments +
            QStringList{packageCheckArgument(*verified, inputs.installerArguments, inputs.packageVersion)});
    platform::closeOpenFile(file);
    if (!started)
        return QString("%1 could not be started").arg(program);
    return QString();
}

QString InstallationHandOff::getInstallatePath()
{
    ScopeTrace trace("MainWindow::getInstallatePath");
    const QString source = m_launcherSource;
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return QString();

    if (!m_launcherFolder.isEmpty()) {
        // Looked at again now: the folder, or a link on its way, may have changed since the host
        // named it.
        QString refused = refusedLauncherFolderReason(m_launcherFolder, source);
        if (refused.isEmpty() && !QFileInfo::exists(m_launcherFolder) && !QDir().mkdir(m_launcherFolder))
            refused = QString("it cannot be created");
        const QString target = refused.isEmpty() ? copyLauncherInto(m_launcherFolder, source) : QString();
        if (!target.isEmpty()) {
            qDebug() << "m_dirPath" << target;
            return target;
        }
        qDebug().noquote() << "copyInstallPath not used, the launcher goes to the private folder:"
                           << m_launcherFolder << refused;
    }
    qDebug() << "installer is has" << sourceDir.dirName();
    if (!preparePrivateFolder().isEmpty())
        return QString();
    const QString target = copyLauncherInto(privateFolderPath(), source);
    if (target.isEmpty())
        return QString();
    qDebug() << "QDir::tempPath()+/InstallerProcess" << target;
    return target;
}

QString InstallationHandOff::copyLauncherInto(const QString& parent, const QString& source)
{
    // A copy that does not fit is not begun: it would fail halfway and read as a launcher that
    // does not start, while the disk is what keeps the installation from happening.
    const QStorageInfo disk(parent);
    const qint64 needed = bytesToCopy(source, disk.blockSize());
    m_launcherCopyShort = disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed;
    if (m_launcherCopyShort) {
        qDebug().noquote() << QString(
                                  "not enough free space for the launcher's copy: %1 bytes needed in %2, %3 "
                                  "bytes free")
                                  .arg(needed)
                                  .arg(parent)
                                  .arg(disk.bytesAvailable());
        return QString();
    }
    QString refusal;
    const QString target = makeRunFolder(parent, &refusal);
    if (target.isEmpty()) {
        qDebug().noquote() << "the launcher folder cannot be made:" << refusal;
        return QString();
    }
    // Before anything is copied in: another updater's clearing up must not take it meanwhile.
    QString markError;
    if (!m_runFolderUse.hold(target, &markError)) {
        qDebug().noquote() << "the launcher folder cannot be marked in use:" << target << markError;
        QDir(target).removeRecursively();
        return QString();
    }
    if (!copyDirectoryFiles(source, target, false)) {
        // Half a launcher can never run: it goes now, or every try would leave another.
        QDir(target).removeRecursively();
        QStorageInfo after(parent);
        m_launcherCopyShort = after.bytesAvailable() >= 0 && after.bytesAvailable() < needed;
        qDebug().noquote() << "the launcher could not be copied into" << target
                           << ", the half copy is removed";
        return QString();
    }
    return target;
}
