#include "mainwindow.h"

#include "buildsettings.h"
#include "dialogmanager.h"
#include "directorycopy.h"
#include "globalstyle.h"
#include "loadingbox.h"
#include "messageformat.h"
#include "messagetipbox.h"
#include "packagefile.h"
#include "progressbox.h"
#include "proxyclient.h"
#include "scopetrace.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QUrl>

#include <atomic>
#include <thread>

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

// The launcher is started at most once per run, whatever asks for it.
bool& installationPending()
{
    static bool s_installationPending = true;
    return s_installationPending;
}

QString shortVersion(const QString& version)
{
    const QStringList parts = version.split('.', Qt::KeepEmptyParts);
    if (parts.size() > 3)
        return parts.mid(0, 3).join('.');
    return version;
}

QString base64JsonText(const QVariantMap& map)
{
    return QString::fromLatin1(mapToJsonText(map).toUtf8().toBase64());
}

} // namespace

MainWindow::MainWindow(QString clientName, QString serverUrl, QString lang)
    : MainWindow(clientName, serverUrl, lang, Timings())
{
}

MainWindow::MainWindow(QString clientName, QString serverUrl, QString lang, const Timings& timings)
    : QWidget(nullptr), m_lang(lang), m_timings(timings)
{
    ScopeTrace trace("MainWindow::MainWindow");
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);

    QTimer::singleShot(m_timings.connectDelayMs, this,
                       [this, clientName, serverUrl] { createProxyClient(clientName, serverUrl); });

    connect(&m_updateManager, &UpdateManager::errorInfo, this, &MainWindow::onErrorInfo);
    connect(&m_updateManager, &UpdateManager::updateInfo, this, &MainWindow::onUpdateInfo);
    // Made once here rather than at each visible check, so that a second check does not run the
    // time-out action twice.
    connect(&m_checkTimer, &QTimer::timeout, this, &MainWindow::onCheckTimeOut, Qt::DirectConnection);
    // A coarse timer may fire up to 5 % early; the limit is ten seconds, not nine and a half.
    m_checkTimer.setTimerType(Qt::PreciseTimer);
    hide();
}

MainWindow::~MainWindow() = default;

void MainWindow::createProxyClient(const QString& clientName, const QString& serverUrl)
{
    ScopeTrace trace("MainWindow::createProxyClient");
    m_proxyClient = new ProxyClient(QUrl(serverUrl, QUrl::TolerantMode), clientName, this);
    connect(m_proxyClient, &ProxyClient::closed, this, &MainWindow::onHostConnectionClosed,
            Qt::DirectConnection);
    connect(m_proxyClient, &ProxyClient::receivedDate, this, &MainWindow::onHostMessage,
            Qt::DirectConnection);
}

void MainWindow::onHostConnectionClosed()
{
    m_isHostGone = true;
    // quit() leaves every running event loop, the nested loops of modal dialogs included. The
    // open dialogs are closed too, so that none stays on screen while those loops unwind.
    QCoreApplication::quit();
    const QSet<MessageTipBase*> dialogs = DialogManager::instance()->liveDialogs();
    for (MessageTipBase* dialog : dialogs) {
        if (dialog->isVisible())
            dialog->close();
    }
}

void MainWindow::onHostMessage(const QVariantMap& vMap)
{
    const QString code = vMap.value("code").toString();
    if (code == "setStyle")
        applyStyle(vMap);
    else if (code == "setUpdate")
        applyUpdateParameters(vMap);
}

void MainWindow::applyStyle(const QVariantMap& vMap)
{
    qDebug() << vMap.value("code").toString();
    if (vMap.contains("font"))
        QApplication::setFont(QFont(vMap.value("font").toString(), 12, -1, false));

    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants(vMap.value("style").toMap());
    style->splitGradientColors();
    style->setVariant("font", vMap.value("font").toString());
}

void MainWindow::applyUpdateParameters(const QVariantMap& vMap)
{
    qDebug() << vMap.value("code").toString();
    m_dirPath = vMap.value("copyInstallPath").toString();
    m_updateManager.m_strLang = vMap.value("strLang").toString();
    m_updateManager.m_strPid = vMap.value("strPid").toString();
    m_updateManager.m_strPlatForm = vMap.value("strPlatForm").toString();
    m_updateManager.m_strVersion = vMap.value("strVersion").toString();
    m_updateManager.m_strPackageType = vMap.value("packageType").toString();
    m_updateManager.m_strServerAddr = vMap.value("strServerAddr").toString();
    m_isMandatoryCheck = vMap.value("isMandatoryCheck").toBool();
    m_isDirectInstallation = vMap.value("isDirectInstallation").toBool();
    m_exePath = vMap.value("exePath").toString();
    if (vMap.contains("installTimeout"))
        m_installTimeout = vMap.value("installTimeout").toInt();
    // The host's key wins over the one built in. A key that cannot be used refuses every package
    // rather than quietly letting unsigned ones through.
    const QString keyProblem = m_packageVerifier.setHostOrBuiltInKey(vMap.value("publicKey").toString());
    if (!keyProblem.isEmpty())
        qDebug().noquote() << "every package will be refused:" << keyProblem;

    m_isCheckPending = true;
    m_updateManager.checkUpdate();
    if (vMap.value("isCheck").toBool())
        runVisibleCheck();
}

void MainWindow::runVisibleCheck()
{
    // The user asked for this check, so a version declined earlier is offered again.
    m_isMandatoryCheck = true;
    ScopeTrace trace("MainWindow::onCheck");
    LoadingBox box;
    m_loadingBox = &box;
    connect(
        &box, &MessageTipBase::buttonEvent, &box, [] { QCoreApplication::quit(); }, Qt::DirectConnection);
    box.setContentSize(520, 200);
    m_checkTimer.start(m_timings.checkLimitMs);
    // The answer of the check arrives inside this loop and closes the box.
    box.exec();
    m_loadingBox = nullptr;
}

void MainWindow::onCheckTimeOut()
{
    m_checkTimer.stop();
    // A server that stays silent this long has failed the check as surely as one that refused
    // it; an answer or an error that still comes later is ignored.
    if (m_isCheckPending && m_loadingBox) {
        m_isCheckPending = false;
        onShowCheckFailedBox();
    }
    if (m_loadingBox)
        m_loadingBox->close();
}

void MainWindow::onErrorInfo(QString error)
{
    ScopeTrace trace("MainWindow::onErrorInfo");
    qDebug() << error << "############";
    if (!m_isCheckPending)
        return;
    m_isCheckPending = false;
    if (m_loadingBox) {
        // The user asked for this check and is waiting for it: the failure is shown at once.
        m_checkTimer.stop();
        m_loadingBox->close();
        onShowCheckFailedBox();
        return;
    }
    // Nothing waits for a silent check: it ends as one that found nothing.
    quitLater(m_timings.noUpdateQuitMs, "MainWindow::onErrorInfo------1");
}

void MainWindow::onUpdateInfo(bool flag, QVariantHash vHash)
{
    ScopeTrace trace("MainWindow::onUpdateInfo");
    m_isCheckPending = false;
    if (m_loadingBox) {
        m_loadingBox->close();
        m_checkTimer.stop();
    }
    if (m_isLatestTipShown || m_isCheckFailedShown)
        return;

    if (flag) {
        onUpdateReminder();
        if (!m_isMandatoryCheck &&
            m_settings.value("Version") == QVariant(vHash.value("Version").toString())) {
            qDebug() << "该版本已经强更新提示过了";
            quitLater(m_timings.declinedQuitMs, "MainWindow::onUpdateInfo-------1");
            return;
        }
        showUpdateInfoBox(vHash);
        return;
    }

    // The busy box is still set here: it closes only once this handler has returned.
    if (m_loadingBox)
        onShowHighestVersionTip();
    else
        quitLater(m_timings.noUpdateQuitMs, "MainWindow::onUpdateInfo------2");
}

void MainWindow::onUpdateReminder()
{
    ScopeTrace trace("MainWindow::onUpdateReminder");
    if (m_proxyClient)
        m_proxyClient->sendData({{"code", "isUpdateReminder"}, {"value", "true"}});
}

void MainWindow::showUpdateInfoBox(const QVariantHash& vHash)
{
    ScopeTrace trace("MainWindow::showUpdateInfoBox");
    qDebug() << "Update Info:" << vHash;
    m_isForceUpdate = false;
    if (vHash.contains("upgrade_type")) {
        const int upgradeType = vHash.value("upgrade_type").toInt();
        qDebug() << "upgrade_type:" << upgradeType;
        m_isForceUpdate = (upgradeType == 101);
        if (m_proxyClient)
            m_proxyClient->sendData(
                {{"code", "isForceupdate"}, {"value", QString::number(m_isForceUpdate ? 1 : 0)}});
    }
    // Opened from the event loop, once this handler and the busy box it closed have returned.
    if (!m_isLatestTipShown && !m_isCheckFailedShown)
        QTimer::singleShot(1, this, [this, vHash] { execUpdateInfoBox(vHash); });
}

void MainWindow::execUpdateInfoBox(const QVariantHash& vHash)
{
    ScopeTrace trace("MainWindow::showUpdateInfoBox------1");
    UpdateInfoBox box;
    box.setContentSize(660, 420);
    box.setUpdateInfo(vHash);
    connect(
        &box, &MessageTipBase::buttonEvent, &box,
        [this, &box, vHash](MessageTipBase::ButtonType type) {
            if (type == MessageTipBase::ButtonRight) {
                box.close();
                if (refuseUnsafePackageName(vHash))
                    return;
                // Verified once the click has been delivered: the check waits in an event loop
                // of its own, which must not run inside the document's mouse handling.
                QTimer::singleShot(1, this, [this, vHash] { useOrDownloadPackage(vHash); });
            } else if (type == MessageTipBase::ButtonLeft) {
                box.close();
                // Declined, forced or not: a later silent check does not offer this version again.
                m_settings.setValue("Version", vHash.value("Version").toString());
                m_settings.sync();
                onForceupdate_Cancel();
                quitLater(m_timings.closeQuitMs, "MainWindow::showUpdateInfoBox-------2");
            }
        },
        Qt::DirectConnection);
    box.exec();
}

void MainWindow::onForceupdate_Cancel()
{
    {
        ScopeTrace state(m_isForceUpdate ? "MainWindow::showUpdateInfoBox  m_isForceUpdate: true"
                                         : "MainWindow::showUpdateInfoBox  m_isForceUpdate: false");
    }
    ScopeTrace trace("MainWindow::onForceupdate_Cancel");
    if (m_proxyClient && m_isForceUpdate) {
        ScopeTrace sent("MainWindow::onForceupdate_Cancel -- - - 1");
        m_proxyClient->sendData({{"code", "Forceupdate_Cancel"}});
    }
}

void MainWindow::onShowHighestVersionTip()
{
    ScopeTrace trace("MainWindow::onShowHighestVersionTip");
    m_isLatestTipShown = true;
    QTimer::singleShot(1, this, [this] { execHighestVersionTip(); });
}

void MainWindow::execHighestVersionTip()
{
    ScopeTrace trace("MainWindow::onShowHighestVersionTip------1");
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setButtonRightText(QObject::tr("OK"));
    box.setContextText(QObject::tr("Already the latest version"));
    box.setContext2Text(QObject::tr("Current version") + " : " + shortVersion(m_updateManager.m_strVersion));
    connect(
        &box, &MessageTipBase::buttonEvent, &box, [] { QCoreApplication::quit(); }, Qt::DirectConnection);
    box.exec();
}

void MainWindow::onShowCheckFailedBox()
{
    ScopeTrace trace("MainWindow::onShowCheckFailedBox");
    m_isCheckFailedShown = true;
    QTimer::singleShot(1, this, [this] { execCheckFailedBox(); });
}

void MainWindow::execCheckFailedBox()
{
    ScopeTrace trace("MainWindow::onShowCheckFailedBox------1");
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setButtonRightText(QObject::tr("OK"));
    box.setContextText(QObject::tr("Update check failed!"));
    box.setContext2Text(QObject::tr("Please make sure your network connection is working and try again."));
    connect(
        &box, &MessageTipBase::buttonEvent, &box, [] { QCoreApplication::quit(); }, Qt::DirectConnection);
    box.exec();
}

void MainWindow::quitLater(int delayMs, const QString& traceName)
{
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [traceName] {
        ScopeTrace trace(traceName);
        QCoreApplication::quit();
    });
}

void MainWindow::showDownloadMessageBox(const QVariantHash& vHash)
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox");
    downloadInfo() = vHash;
    QTimer::singleShot(100, Qt::PreciseTimer, this, [this] { startDownload(); });
}

void MainWindow::startDownload()
{
    ScopeTrace trace("MainWindow::showDownloadMessageBox------1");
    // The download is written to the path this name gives, so it must not even start with a
    // name that leaves the temporary folder.
    if (refuseUnsafePackageName(downloadInfo()))
        return;
    // Another run for the same application may be fetching into this very file. Its files are
    // left alone, and this run offers to try again.
    if (!lockPackage(packageFilePath(downloadInfo()))) {
        onShowReDownloadBox(downloadInfo());
        return;
    }
    m_updateManager.download();
    if (!progressBox()) {
        // Never deleted: every later download of the run reuses this box.
        progressBox() = new ProgressBox;
        progressBox()->setContentSize(520, 200);
        connect(&m_updateManager, &UpdateManager::updateProgress, this, &MainWindow::onDownloadProgress,
                Qt::DirectConnection);
        connect(progressBox(), &MessageTipBase::buttonEvent, this, &MainWindow::onProgressBoxButton,
                Qt::DirectConnection);
        connect(&m_updateManager, &UpdateManager::downloadFailed, this, &MainWindow::onDownloadFailed,
                Qt::DirectConnection);
    }
    progressBox()->show();
}

void MainWindow::useOrDownloadPackage(const QVariantHash& vHash)
{
    const QString path = getInstallPackagePath(vHash);
    QString refusal;
    const bool verified = QFile::exists(path) && verifyPackage(path, vHash, &refusal);
    if (!refusal.isEmpty())
        qDebug().noquote() << "package refused:" << refusal;
    if (verified) {
        downloadInfo() = vHash;
        m_installPackagePath = path;
        showContinueMessageBox();
    } else if (!m_isHostGone) {
        showDownloadMessageBox(vHash);
    }
}

void MainWindow::onDownloadProgress(QString timeRemaining, double progress, QString installerFile)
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

void MainWindow::onDownloadFailed(const QString& reason)
{
    qDebug().noquote() << "download failed, offering to try again:" << reason;
    progressBox()->setProgressValue(0.0);
    progressBox()->hide();
    if (!m_isHostGone)
        onShowReDownloadBox(downloadInfo());
}

void MainWindow::verifyDownloadedPackage()
{
    const QString path = getInstallPackagePath(downloadInfo());
    QString refusal;
    if (verifyPackage(path, downloadInfo(), &refusal)) {
        showContinueMessageBox();
        return;
    }
    // A check cut short because the run is ending says nothing about the package: keep it.
    if (m_isHostGone)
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

void MainWindow::onProgressBoxButton(MessageTipBase::ButtonType type)
{
    if (type != MessageTipBase::ButtonRight)
        return;
    ScopeTrace trace("download button type: ButtonRight");
    stopAndRemovePackageLater(downloadInfo());
}

void MainWindow::onShowReDownloadBox(const QVariantHash& vHash)
{
    ScopeTrace trace("MainWindow::onShowReDownloadBox");
    retryInfo() = vHash;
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
            reDownloadBox()->setContextText(QObject::tr("Download failed!"));
            reDownloadBox()->setContext2Text(
                QObject::tr("Please make sure your network connection is working and try again."));
            connect(reDownloadBox(), &MessageTipBase::buttonEvent, this, &MainWindow::onReDownloadBoxButton,
                    Qt::DirectConnection);
        }
        reDownloadBox()->show();
    });
}

void MainWindow::onReDownloadBoxButton(MessageTipBase::ButtonType type)
{
    if (type == MessageTipBase::ButtonLeft) {
        reDownloadBox()->hide();
        showDownloadMessageBox(retryInfo());
    } else if (type == MessageTipBase::ButtonRight) {
        stopAndRemovePackageLater(retryInfo());
    }
}

void MainWindow::stopAndRemovePackageLater(const QVariantHash& vHash)
{
    // The worker is told to end now; the files go a second later, once it has let go of them.
    m_updateManager.stopDownload();
    onForceupdate_Cancel();
    QTimer::singleShot(m_timings.cancelQuitMs, Qt::PreciseTimer, this, [this, vHash] {
        // Only this run's own files: without the lock they belong to another run, which may be
        // about to install them.
        if (unsafePackageNameReason(packageFileName(vHash)).isEmpty() &&
            holdsPackageLock(packageFilePath(vHash))) {
            const QString path = getInstallPackagePath(vHash);
            if (QFile::exists(path))
                QFile::remove(path);
            if (QFile::exists(path + "_0"))
                QFile::remove(path + "_0");
        }
        releasePackageLock();
        QCoreApplication::quit();
    });
}

bool MainWindow::refuseUnsafePackageName(const QVariantHash& vHash)
{
    const QString name = packageFileName(vHash);
    const QString reason = unsafePackageNameReason(name);
    if (reason.isEmpty())
        return false;
    qDebug() << "package name refused, it would leave the temporary folder:" << name << reason;
    onShowReDownloadBox(vHash);
    return true;
}

void MainWindow::showContinueMessageBox()
{
    ScopeTrace trace("MainWindow::showContinueMessageBox");
    if (!m_isDirectInstallation && !m_isForceUpdate) {
        QTimer::singleShot(1, this, [this] { execContinueMessageBox(); });
        return;
    }
    QTimer::singleShot(1, this, [this] {
        ScopeTrace delayedTrace("MainWindow::showContinueMessageBox------1");
        onInstallation(m_updateManager.getUpdateFilePath());
    });
}

void MainWindow::execContinueMessageBox()
{
    ScopeTrace trace("MainWindow::showContinueMessageBox------2");
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setButtonLeftText(QObject::tr("Later"));
    box.setButtonRightText(QObject::tr("Continue"));
    box.setContextText(QObject::tr("Download Complete!"));
    box.setContext2Text(
        QObject::tr("Installation requires a restart of the program, do you want to continue?"));
    connect(
        &box, &MessageTipBase::buttonEvent, &box,
        [this, &box](MessageTipBase::ButtonType type) {
            if (type == MessageTipBase::ButtonRight) {
                QTimer::singleShot(1, this, [this] {
                    ScopeTrace delayedTrace("MainWindow::showContinueMessageBox------3");
                    onInstallation(m_updateManager.getUpdateFilePath());
                });
                box.close();
            } else if (type == MessageTipBase::ButtonLeft) {
                // The package stays: a later offer of the same version finds it and skips the download.
                QCoreApplication::quit();
            }
        },
        Qt::DirectConnection);
    box.exec();
}

bool MainWindow::verifyPackage(const QString& path, const QVariantHash& vHash, QString* refusal)
{
    refusal->clear();
    if (!checkMd5(path, vHash.value("MD5").toString()))
        return false;
    *refusal = m_packageVerifier.refusal(vHash, m_lastSha256);
    if (refusal->isEmpty())
        return true;
    m_verifiedPackage.clear();
    return false;
}

bool MainWindow::checkMd5(QString path, QString fileMd5)
{
    ScopeTrace trace("MainWindow::checkMd5(QString path, QString fileMd5)");
    // The package is read on a thread of its own while this loop goes on serving the host
    // connection, so that the host closing during a long check still ends the run at once.
    PackageDigests digests;
    DigestResult result = DigestResult::Cancelled;
    std::atomic_bool cancel{false};
    QEventLoop waiting;
    std::thread reader([&] {
        result = filePackageDigests(path, &digests, &cancel);
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!m_isHostGone)
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    cancel = true;
    reader.join();
    if (result == DigestResult::Cancelled) {
        qDebug() << "checkMd5 abandoned: the host closed the connection";
        return false;
    }
    if (result == DigestResult::OpenFailed) {
        qDebug() << "checkMd5----file.open fail";
        return false;
    }
    const QString& digest = digests.md5;
    qDebug() << "checkMd5----" << path << digest << fileMd5;
    m_lastSha256 = digests.sha256;
    const bool matches = result == DigestResult::Ok && digest == fileMd5;
    if (matches) {
        m_verifiedPackage = path;
        m_verifiedDigest = fileMd5;
        m_verifiedSha256 = digests.sha256;
    }
    return matches;
}

QString MainWindow::getInstallPackagePath(const QVariantHash& hash)
{
    ScopeTrace trace("MainWindow::getInstallPackagePath");
    const QString path = packageFilePath(hash);
    qDebug() << "安装包下载地址" << path;
    return path;
}

QString MainWindow::getInstallatePath()
{
    ScopeTrace trace("MainWindow::getInstallatePath");
    const QString source = QCoreApplication::applicationDirPath() + "/InstallerProcess";
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return QString();

    if (m_dirPath.isEmpty()) {
        qDebug() << "installer is has" << sourceDir.dirName();
        const QString target = QDir::tempPath() + "/InstallerProcess";
        if (!copyDirectoryFiles(source, target, true))
            return QString();
        qDebug() << "QDir::tempPath()+/InstallerProcess" << target;
        return target;
    }
    if (!copyDirectoryFiles(source, m_dirPath, true))
        return QString();
    qDebug() << "m_dirPath" << m_dirPath;
    return m_dirPath;
}

void MainWindow::onInstallation(QString strInstallationPath)
{
    ScopeTrace trace("MainWindow::onInstallation");
    qDebug() << "onInstallation" << strInstallationPath;
    if (!installationPending())
        return;
    installationPending() = false;

    const QString packagePath = strInstallationPath.isEmpty() ? m_installPackagePath : strInstallationPath;
    const QStringList arguments{packagePath,
                                m_exePath,
                                base64JsonText(GlobalStyle::instance()->getVariants()),
                                m_lang,
                                base64JsonText({{"exeFile", m_exePath}}),
                                QString::number(m_installTimeout)};
    qDebug() << "process.startDetached InstallationProcess" << arguments;
    const QString refused = startLauncher(packagePath, arguments);
    if (refused.isEmpty()) {
        onAppExit();
        return;
    }
    if (m_isHostGone)
        return;
    // The host stays: closing it for an installation that cannot happen would only lose the
    // user's work. Nothing was started, so a later try may hand off again.
    qDebug().noquote() << "installation not started, the host is not asked to close:" << refused;
    installationPending() = true;
    onShowReDownloadBox(downloadInfo());
}

QString MainWindow::startLauncher(const QString& packagePath, const QStringList& arguments)
{
    if (!lockPackage(packagePath))
        return QString("another updater holds %1").arg(packagePath);
    // The package may have changed since it was verified; the launcher runs only what matched,
    // by both digests.
    const QByteArray verifiedSha256 = m_verifiedSha256;
    if (packagePath != m_verifiedPackage || !checkMd5(packagePath, m_verifiedDigest) ||
        m_lastSha256 != verifiedSha256)
        return QString("%1 is not the package that was verified").arg(packagePath);
    const QString folder = getInstallatePath();
    if (folder.isEmpty())
        return QString("the launcher folder could not be prepared");
    const QString program = folder + "/InstallationProcess.exe";
    if (!QProcess::startDetached(program, arguments))
        return QString("%1 could not be started").arg(program);
    return QString();
}

bool MainWindow::lockPackage(const QString& packagePath)
{
    if (holdsPackageLock(packagePath))
        return true;
    auto lock = std::make_unique<QLockFile>(packagePath + ".lock");
    // A download may take hours: only a holder that is no longer running makes the lock stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->getLockInfo(&pid, &host, &application);
        qDebug() << "another updater holds the package:" << packagePath << "process" << pid << lock->error();
        return false;
    }
    m_packageLock = std::move(lock);
    m_lockedPackage = packagePath;
    // The controller is never deleted; the lock goes when the run ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::releasePackageLock,
            Qt::UniqueConnection);
    return true;
}

void MainWindow::releasePackageLock()
{
    m_packageLock.reset();
}

bool MainWindow::holdsPackageLock(const QString& packagePath) const
{
    return m_packageLock && m_lockedPackage == packagePath;
}

void MainWindow::onAppExit()
{
    ScopeTrace trace("MainWindow::onAppExit");
    if (m_proxyClient)
        m_proxyClient->sendData({{"code", "closeApp"}});
}
