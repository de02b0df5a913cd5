#include "downloadphase.h"

#include "dialogloaderrors.h"
#include "packagecheck.h"
#include "packagefile.h"
#include "packagelock.h"
#include "progressbox.h"
#include "scopetrace.h"
#include "updatemanager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

DownloadPhase::DownloadPhase(UpdateManager& updateManager, PackageLock& lock, PackageCheck& check,
                             RunEnding runEnding, int cancelQuitMs, QObject* parent)
    : QObject(parent), m_updateManager(updateManager), m_lock(lock), m_check(check),
      m_runEnding(std::move(runEnding)), m_cancelQuitMs(cancelQuitMs)
{
    VersionUpdate& packageDownload = m_updateManager.packageDownload();
    connect(&packageDownload, &VersionUpdate::progress, this, &DownloadPhase::onDownloadProgress,
            Qt::DirectConnection);
    connect(&packageDownload, &VersionUpdate::finished, this, &DownloadPhase::onDownloadFinished,
            Qt::DirectConnection);
    connect(&packageDownload, &VersionUpdate::failed, this, &DownloadPhase::onDownloadFailed,
            Qt::DirectConnection);
}

DownloadPhase::~DownloadPhase() = default;

void DownloadPhase::begin(const QVariantHash& description)
{
    m_description = description;
    if (refuseUnsafePackageName())
        return;
    // Verified once the click has been delivered: the check waits in an event loop of its own,
    // which must not run inside the document's mouse handling.
    QTimer::singleShot(1, this, [this] { useOrDownloadPackage(); });
}

void DownloadPhase::useOrDownloadPackage()
{
    const QString path = getInstallPackagePath(m_description);
    QString refusal;
    const bool verified = QFile::exists(path) && m_check.verify(path, m_description, &refusal);
    if (!refusal.isEmpty())
        qDebug().noquote() << "package refused:" << refusal;
    if (verified) {
        emit packageReady(*m_check.verifiedPackage(), true);
        return;
    }
    if (!m_runEnding())
        download(false);
}

void DownloadPhase::download(bool fresh)
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox");
    if (fresh && !refuseUnsafePackageName() && m_lock.lock(packageFilePath(m_description)))
        removePackageFiles();
    // A short pause lets the retry box, or the update dialog, close before the progress box opens.
    QTimer::singleShot(100, Qt::PreciseTimer, this, [this] { startDownload(); });
}

void DownloadPhase::startDownload()
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox------1");
    // The download is written to the path this name gives, so it must not even start with a
    // name that leaves the temporary folder.
    if (refuseUnsafePackageName())
        return;
    // Another run for the same application may be fetching into this very file. Its files are
    // left alone, and this run offers to try again; a lock that cannot be made is said as what
    // kept it from being made.
    const QString path = packageFilePath(m_description);
    if (!m_lock.lock(path)) {
        fail(m_lock.failure());
        return;
    }
    if (refuseWhatDoesNotFit(path))
        return;
    if (!m_progressBox) {
        auto box = std::make_unique<ProgressBox>();
        const QStringList errors = dialogLoadErrors(*box);
        if (!errors.isEmpty()) {
            for (const QString& error : errors)
                qDebug().noquote() << "dialog could not be loaded:" << error;
            emit uiFailed(errors.join('\n'));
            return;
        }
        m_progressBox = std::move(box);
        m_progressBox->setContentSize(520, 200);
        connect(m_progressBox.get(), &MessageTipBase::buttonEvent, this, &DownloadPhase::onProgressBoxButton,
                Qt::DirectConnection);
    }
    m_updateManager.download();
    m_progressBox->show();
}

void DownloadPhase::onDownloadProgress(const QString& timeRemaining, double progress)
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox------2");
    if (!m_progressBox)
        return;
    m_progressBox->setProgressValue(progress);
    m_progressBox->setTimeRemaining(timeRemaining);
}

void DownloadPhase::onDownloadFinished(const QString&)
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox------2");
    if (m_progressBox) {
        m_progressBox->setProgressValue(1.0);
        m_progressBox->setProgressValue(0.0);
        m_progressBox->hide();
    }
    if (refuseUnsafePackageName())
        return;
    emit verifying();
    // Verified once this report has been delivered: the check waits in an event loop of its
    // own, which must not run while the worker's message is still being handled.
    QTimer::singleShot(1, this, [this] { verifyDownloadedPackage(); });
}

void DownloadPhase::onDownloadFailed(const UpdateFailure& failure)
{
    qDebug().noquote() << "download failed, offering to try again:" << failure.detail;
    if (m_progressBox) {
        m_progressBox->setProgressValue(0.0);
        m_progressBox->hide();
    }
    fail(failure);
}

void DownloadPhase::verifyDownloadedPackage()
{
    // The package is the one this description names; the worker's own path is not trusted.
    const QString path = getInstallPackagePath(m_description);
    QString refusal;
    if (m_check.verify(path, m_description, &refusal)) {
        emit packageReady(*m_check.verifiedPackage(), false);
        return;
    }
    // A check cut short because the run is ending says nothing about the package: keep it.
    if (m_runEnding())
        return;
    // A package that fails a later check goes exactly the way of one whose MD5 differs.
    if (refusal.isEmpty())
        qDebug() << "md5 check error";
    else
        qDebug().noquote() << "package refused:" << refusal;
    if (QFile::exists(path))
        QFile::remove(path);
    const QString reason = refusal.isEmpty() ? QString("md5 check error") : refusal;
    // The address that served it has failed; a further address of the package is asked before
    // the user is.
    if (m_updateManager.packageDownload().downloadFromNextAddress("package refused: " + reason)) {
        emit downloadingAgain();
        if (m_progressBox)
            m_progressBox->show();
        return;
    }
    fail({UpdateFailure::Kind::PackageRefused, reason});
}

void DownloadPhase::onProgressBoxButton(MessageTipBase::ButtonType type)
{
    if (type != MessageTipBase::ButtonRight)
        return;
    ScopeTrace trace("download button type: ButtonRight");
    emit cancelRequested();
}

void DownloadPhase::fail(const UpdateFailure& failure)
{
    if (!m_runEnding())
        emit failed(failure);
}

void DownloadPhase::abandon()
{
    // The worker is told to end now; the files go a moment later, once it has let go of them.
    m_updateManager.stopDownload();
    QTimer::singleShot(m_cancelQuitMs, Qt::PreciseTimer, this, [this] {
        removePackageFiles();
        m_lock.release();
        emit abandoned();
    });
}

void DownloadPhase::removePackageFiles()
{
    // Only this run's own files: without the lock they belong to another run, which may be
    // about to install them.
    if (!unsafePackageNameReason(packageFileName(m_description)).isEmpty() ||
        !m_lock.holds(packageFilePath(m_description)))
        return;
    const QString path = getInstallPackagePath(m_description);
    if (QFile::exists(path))
        QFile::remove(path);
    if (QFile::exists(path + "_0"))
        QFile::remove(path + "_0");
}

bool DownloadPhase::refuseWhatDoesNotFit(const QString& path)
{
    // Without a size from the description the worker learns the package's length from the
    // server, and the hand-off checks the launcher's copy on its own.
    const std::optional<qint64> size = usablePackageSize(m_description);
    if (!size)
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    const qint64 onDisk = qMax(QFileInfo(path).size(), QFileInfo(path + "_0").size());
    const qint64 launcher = m_launcherCopyBytes ? m_launcherCopyBytes(folder) : 0;
    const qint64 needed = qMax<qint64>(0, *size - onDisk) + launcher;
    const QStorageInfo disk(folder);
    if (!disk.isValid() || disk.bytesAvailable() < 0 || disk.bytesAvailable() >= needed)
        return false;
    const QString detail = QString("not enough free space for the package and the launcher's copy: %1 bytes "
                                   "needed in %2 (%3 for the launcher), %4 bytes free")
                               .arg(needed)
                               .arg(folder)
                               .arg(launcher)
                               .arg(disk.bytesAvailable());
    qDebug().noquote() << detail;
    fail({UpdateFailure::Kind::Disk, detail});
    return true;
}

bool DownloadPhase::refuseUnsafePackageName()
{
    const QString name = packageFileName(m_description);
    const QString reason = unsafePackageNameReason(name);
    if (reason.isEmpty())
        return false;
    qDebug() << "package name refused, it would leave the temporary folder:" << name << reason;
    fail({UpdateFailure::Kind::InvalidDescription, QString("package name %1: %2").arg(name, reason)});
    return true;
}

QString DownloadPhase::getInstallPackagePath(const QVariantHash& description)
{
    ScopeTrace trace("MainWindow::getInstallPackagePath");
    const QString path = packageFilePath(description);
    qDebug() << "安装包下载地址" << path;
    return path;
}
