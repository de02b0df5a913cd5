#include "downloadphase.h"

#include "messagetipbox.h"
#include "packagecheck.h"
#include "packagefile.h"
#include "packagelock.h"
#include "progressbox.h"
#include "scopetrace.h"
#include "updatemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QTimer>

namespace {

// State of the download phase. It belongs to the process rather than to one dialog: the progress
// box and the retry box are made once and reused by every download and every failure of the run.
QVariantHash& downloadInfo()
{
    static QVariantHash s_downloadInfo;
    return s_downloadInfo;
}

ProgressBox*& progressBox()
{
    static ProgressBox* s_progressBox = nullptr;
    return s_progressBox;
}

QVariantHash& retryInfo()
{
    static QVariantHash s_retryInfo;
    return s_retryInfo;
}

MessageTipBox*& reDownloadBox()
{
    static MessageTipBox* s_reDownloadBox = nullptr;
    return s_reDownloadBox;
}

} // namespace

DownloadPhase::DownloadPhase(UpdateManager& updateManager, PackageLock& lock, PackageCheck& check,
                             RunEnding runEnding, int cancelQuitMs, QObject* parent)
    : QObject(parent), m_updateManager(updateManager), m_lock(lock), m_check(check),
      m_runEnding(std::move(runEnding)), m_cancelQuitMs(cancelQuitMs)
{
}

void DownloadPhase::begin(const QVariantHash& description)
{
    if (refuseUnsafePackageName(description))
        return;
    // Verified once the click has been delivered: the check waits in an event loop of its own,
    // which must not run inside the document's mouse handling.
    QTimer::singleShot(1, this, [this, description] { useOrDownloadPackage(description); });
}

void DownloadPhase::offerRetry()
{
    onShowReDownloadBox(downloadInfo());
}

void DownloadPhase::useOrDownloadPackage(const QVariantHash& description)
{
    const QString path = getInstallPackagePath(description);
    QString refusal;
    const bool verified = QFile::exists(path) && m_check.verify(path, description, &refusal);
    if (!refusal.isEmpty())
        qDebug().noquote() << "package refused:" << refusal;
    if (verified) {
        downloadInfo() = description;
        emit packageFound(path);
    } else if (!m_runEnding()) {
        showDownloadMessageBox(description);
    }
}

void DownloadPhase::showDownloadMessageBox(const QVariantHash& description)
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox");
    downloadInfo() = description;
    QTimer::singleShot(100, Qt::PreciseTimer, this, [this] { startDownload(); });
}

void DownloadPhase::startDownload()
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox------1");
    // The download is written to the path this name gives, so it must not even start with a
    // name that leaves the temporary folder.
    if (refuseUnsafePackageName(downloadInfo()))
        return;
    // Another run for the same application may be fetching into this very file. Its files are
    // left alone, and this run offers to try again.
    if (!m_lock.lock(packageFilePath(downloadInfo()))) {
        onShowReDownloadBox(downloadInfo());
        return;
    }
    m_updateManager.download();
    if (!progressBox()) {
        // Never deleted: every later download of the run reuses this box.
        progressBox() = new ProgressBox;
        progressBox()->setContentSize(520, 200);
        connect(&m_updateManager, &UpdateManager::updateProgress, this, &DownloadPhase::onDownloadProgress,
                Qt::DirectConnection);
        connect(progressBox(), &MessageTipBase::buttonEvent, this, &DownloadPhase::onProgressBoxButton,
                Qt::DirectConnection);
        connect(&m_updateManager, &UpdateManager::downloadFailed, this, &DownloadPhase::onDownloadFailed,
                Qt::DirectConnection);
    }
    progressBox()->show();
}

void DownloadPhase::onDownloadProgress(QString timeRemaining, double progress, QString installerFile)
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox------2");
    ProgressBox* box = progressBox();
    box->setProgressValue(progress);
    box->setTimeRemaining(timeRemaining);
    if (progress < 1.0 || installerFile.isEmpty())
        return;

    box->setProgressValue(0.0);
    box->hide();
    if (refuseUnsafePackageName(downloadInfo()))
        return;
    // Verified once this report has been delivered: the check waits in an event loop of its
    // own, which must not run while the worker's message is still being handled.
    QTimer::singleShot(1, this, [this] { verifyDownloadedPackage(); });
}

void DownloadPhase::onDownloadFailed(const QString& reason)
{
    qDebug().noquote() << "download failed, offering to try again:" << reason;
    progressBox()->setProgressValue(0.0);
    progressBox()->hide();
    if (!m_runEnding())
        onShowReDownloadBox(downloadInfo());
}

void DownloadPhase::verifyDownloadedPackage()
{
    const QString path = getInstallPackagePath(downloadInfo());
    QString refusal;
    if (m_check.verify(path, downloadInfo(), &refusal)) {
        emit packageDownloaded();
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
    onShowReDownloadBox(downloadInfo());
}

void DownloadPhase::onProgressBoxButton(MessageTipBase::ButtonType type)
{
    if (type != MessageTipBase::ButtonRight)
        return;
    ScopeTrace trace("download button type: ButtonRight");
    stopAndRemovePackageLater(downloadInfo());
}

void DownloadPhase::onShowReDownloadBox(const QVariantHash& description)
{
    ScopeTrace trace("MainWindow::onShowReDownloadBox");
    retryInfo() = description;
    QTimer::singleShot(1, this, [this] {
        ScopeTrace delayedTrace("MainWindow::onShowReDownloadBox------1");
        if (!reDownloadBox()) {
            // Never deleted: a later failure of the run shows this same box again.
            reDownloadBox() = new MessageTipBox;
            reDownloadBox()->setContentSize(520, 200);
            reDownloadBox()->setButtonLeftText(QObject::tr("Retry"));
            reDownloadBox()->setButtonRightText(QObject::tr("Quit"));
            // The way on is to try again: that button, not the highlighted Quit, takes the keyboard.
            reDownloadBox()->setDefaultButton(MessageTipBase::ButtonLeft);
            reDownloadBox()->setAlert(true);
            reDownloadBox()->setContextText(QObject::tr("Download failed!"));
            reDownloadBox()->setContext2Text(
                QObject::tr("Please make sure your network connection is working and try again."));
            connect(reDownloadBox(), &MessageTipBase::buttonEvent, this,
                    &DownloadPhase::onReDownloadBoxButton, Qt::DirectConnection);
        }
        reDownloadBox()->show();
    });
}

void DownloadPhase::onReDownloadBoxButton(MessageTipBase::ButtonType type)
{
    if (type == MessageTipBase::ButtonLeft) {
        reDownloadBox()->hide();
        showDownloadMessageBox(retryInfo());
    } else if (type == MessageTipBase::ButtonRight) {
        stopAndRemovePackageLater(retryInfo());
    }
}

void DownloadPhase::stopAndRemovePackageLater(const QVariantHash& description)
{
    // The worker is told to end now; the files go a second later, once it has let go of them.
    m_updateManager.stopDownload();
    emit cancelled();
    QTimer::singleShot(m_cancelQuitMs, Qt::PreciseTimer, this, [this, description] {
        // Only this run's own files: without the lock they belong to another run, which may be
        // about to install them.
        if (unsafePackageNameReason(packageFileName(description)).isEmpty() &&
            m_lock.holds(packageFilePath(description))) {
            const QString path = getInstallPackagePath(description);
            if (QFile::exists(path))
                QFile::remove(path);
            if (QFile::exists(path + "_0"))
                QFile::remove(path + "_0");
        }
        m_lock.release();
        QCoreApplication::quit();
    });
}

bool DownloadPhase::refuseUnsafePackageName(const QVariantHash& description)
{
    const QString name = packageFileName(description);
    const QString reason = unsafePackageNameReason(name);
    if (reason.isEmpty())
        return false;
    qDebug() << "package name refused, it would leave the temporary folder:" << name << reason;
    onShowReDownloadBox(description);
    return true;
}

QString DownloadPhase::getInstallPackagePath(const QVariantHash& description)
{
    ScopeTrace trace("MainWindow::getInstallPackagePath");
    const QString path = packageFilePath(description);
    qDebug() << "安装包下载地址" << path;
    return path;
}
