#include "mainwindow.h"

#include "dialogloaderrors.h"
#include "dialogmanager.h"
#include "globalstyle.h"
#include "lastinstallation.h"
#include "leftoverfiles.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "packagefile.h"
#include "privatefolder.h"
#include "proxyclient.h"
#include "scopetrace.h"
#include "setupdatemessage.h"
#include "signeddescription.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QJsonValue>
#include <QUrl>

namespace {

QString shortVersion(const QString& version)
{
    const QStringList parts = version.split('.', Qt::KeepEmptyParts);
    if (parts.size() > 3)
        return parts.mid(0, 3).join('.');
    return version;
}

// The first member that an update on offer needs and lacks, with why, or an empty text when the
// description can be acted on.
QString descriptionProblem(const QVariantHash& description)
{
    for (const char* member : {"Version", "DownloadURL", "LanchApplication", "MD5"}) {
        if (description.value(member).toString().trimmed().isEmpty())
            return QString("no usable \"%1\"").arg(member);
    }
    if (!QUrl(description.value("DownloadURL").toString(), QUrl::StrictMode).isValid())
        return QString("no usable \"DownloadURL\"");
    // The package's file name is made of "LanchApplication" and "Version".
    const QString reason = unsafePackageNameReason(packageFileName(description));
    if (!reason.isEmpty())
        return QString("no usable \"LanchApplication\" or \"Version\": %1").arg(reason);
    // Arguments that cannot reach the installer whole would stop every hand-off.
    if (description.contains("InstallerArguments"))
        return SignedDescription::installerArgumentsProblem(
            QJsonValue::fromVariant(description.value("InstallerArguments")));
    return QString();
}

// A failed query: the server's fault (an HTTP status, or an answer that is no description at all)
// or the network's. Both are told with the network sentence; an offer that lacks what the
// download needs is the invalid description.
UpdateFailure checkFailure(const QString& error)
{
    if (error.contains("server replied") || error == "The reply is not an update description" ||
        error.startsWith("The reply is larger than"))
        return {UpdateFailure::Kind::ServerError, error};
    return {UpdateFailure::Kind::Network, error};
}

} // namespace

MainWindow::MainWindow(QString clientName, QString serverUrl, QString lang)
    : MainWindow(clientName, serverUrl, lang, Timings())
{
}

MainWindow::MainWindow(QString clientName, QString serverUrl, QString lang, const Timings& timings)
    : QWidget(nullptr), m_lang(lang), m_timings(timings),
      m_packageCheck([this] { return m_phase == RunPhase::Ending; }),
      m_downloadPhase(
          m_updateManager, m_packageLock, m_packageCheck, [this] { return m_phase == RunPhase::Ending; },
          timings.cancelQuitMs),
      m_handOff(m_packageLock, m_packageCheck, [this] { return m_phase == RunPhase::Ending; })
{
    ScopeTrace trace("MainWindow::MainWindow");
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);

    QTimer::singleShot(m_timings.connectDelayMs, this,
                       [this, clientName, serverUrl] { createProxyClient(clientName, serverUrl); });

    connect(&m_updateManager, &UpdateManager::errorInfo, this, &MainWindow::onErrorInfo);
    connect(&m_updateManager, &UpdateManager::updateInfo, this, &MainWindow::onUpdateInfo);
    connect(&m_downloadPhase, &DownloadPhase::verifying, this, [this] { setPhase(RunPhase::Verifying); });
    connect(&m_downloadPhase, &DownloadPhase::downloadingAgain, this,
            [this] { setPhase(RunPhase::Downloading); });
    connect(&m_downloadPhase, &DownloadPhase::packageReady, this, &MainWindow::onPackageReady);
    connect(&m_downloadPhase, &DownloadPhase::failed, this, &MainWindow::onShowReDownloadBox);
    connect(&m_downloadPhase, &DownloadPhase::cancelRequested, this,
            [this] { abandonDownload("cancelled", "the download was cancelled"); });
    connect(&m_downloadPhase, &DownloadPhase::abandoned, this,
            [this] { endRun(m_abandonOutcome, m_abandonDetail); });
    connect(&m_downloadPhase, &DownloadPhase::uiFailed, this,
            [this](const QString& errors) { endRun("uiFailed", errors, uiFailedExitCode); });
    m_downloadPhase.setLauncherCopyBytes(
        [this](const QString& folder) { return m_handOff.launcherCopyBytes(folder); });
    connect(&m_handOff, &InstallationHandOff::handedOff, this, &MainWindow::onAppExit);
    connect(&m_handOff, &InstallationHandOff::notStarted, this, &MainWindow::onShowReDownloadBox);
    // Made once here rather than at each visible check, so that a second check does not run the
    // time-out action twice.
    connect(&m_checkTimer, &QTimer::timeout, this, &MainWindow::onCheckTimeOut, Qt::DirectConnection);
    // A coarse timer may fire up to 5 % early; the limit is ten seconds, not nine and a half.
    m_checkTimer.setTimerType(Qt::PreciseTimer);
    m_closeWaitTimer.setSingleShot(true);
    connect(&m_closeWaitTimer, &QTimer::timeout, this, [this] { QCoreApplication::exit(m_exitCode); });
    hide();
}

MainWindow::~MainWindow() = default;

void MainWindow::setPhase(RunPhase next)
{
    if (next == m_phase)
        return;
    qDebug().noquote() << QString("phase: %1 -> %2").arg(runPhaseName(m_phase), runPhaseName(next));
    m_phase = next;
}

void MainWindow::createProxyClient(const QString& clientName, const QString& serverUrl)
{
    ScopeTrace trace("MainWindow::createProxyClient");
    m_proxyClient = new ProxyClient(QUrl(serverUrl, QUrl::TolerantMode), clientName, this);
    connect(m_proxyClient, &ProxyClient::closed, this, &MainWindow::onHostConnectionClosed,
            Qt::DirectConnection);
    connect(m_proxyClient, &ProxyClient::receivedDate, this, &MainWindow::onHostMessage,
            Qt::DirectConnection);
    // Queued: connected() comes just before the registration text goes out, and the host hears
    // nothing from a client it does not know yet.
    connect(m_proxyClient, &ProxyClient::connected, this, &MainWindow::reportLastInstallation,
            Qt::QueuedConnection);
}

void MainWindow::reportLastInstallation()
{
    ScopeTrace trace("MainWindow::reportLastInstallation");
    m_lastInstallation = takeLastInstallation(InstallationRecord::path(), QDateTime::currentDateTimeUtc());
    if (!m_lastInstallation)
        return;
    const InstallationRecord& record = *m_lastInstallation;
    qDebug().noquote() << "last installation:" << InstallationRecord::outcomeName(record.outcome) << "version"
                       << record.version << "at" << record.time.toString(Qt::ISODate) << record.detail;
    if (m_proxyClient)
        m_proxyClient->sendData(record.hostMessage());
}

void MainWindow::removeLeftovers(const QString& installedVersion)
{
    const QString folder = privateFolderPath();
    // Looked at only where it is there already and can be trusted: a run that finds nothing to
    // clear makes nothing.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !preparePrivateFolder().isEmpty())
        return;
    removeUnusedRunFolders(folder);
    if (m_lastInstallation)
        removeInstalledPackage(m_lastInstallation->package, m_lastInstallation->version, installedVersion);
}

void MainWindow::onHostConnectionClosed()
{
    m_closeWaitTimer.stop();
    setPhase(RunPhase::Ending);
    // exit() leaves every running event loop, the nested loops of modal dialogs included. The
    // open dialogs are closed too, so that none stays on screen while those loops unwind.
    QCoreApplication::exit(m_exitCode);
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
    else if (const std::optional<SetUpdateMessage> parameters = SetUpdateMessage::fromMessage(vMap))
        applyUpdateParameters(*parameters);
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

void MainWindow::applyUpdateParameters(const SetUpdateMessage& parameters)
{
    qDebug() << QString(SetUpdateMessage::code);
    // Parameters are taken until the check has an answer; after that the run has its course.
    if (m_phase != RunPhase::Connecting && m_phase != RunPhase::Checking) {
        qDebug().noquote() << "update parameters ignored in phase" << runPhaseName(m_phase);
        return;
    }
    m_handOff.setLauncherFolder(parameters.copyInstallPath);
    removeLeftovers(parameters.installedVersion);
    m_updateManager.m_strLang = parameters.language;
    m_updateManager.m_strPid = parameters.productId;
    m_updateManager.m_strPlatForm = parameters.platform;
    m_updateManager.m_strVersion = parameters.installedVersion;
    m_updateManager.m_strPackageType = parameters.packageType.value_or(QString());
    m_updateManager.m_strServerAddr = parameters.serverAddress;
    m_isMandatoryCheck = parameters.mandatoryCheck;
    m_isDirectInstallation = parameters.directInstallation;
    m_exePath = parameters.exePath;
    if (parameters.installTimeout)
        m_installTimeout = *parameters.installTimeout;
    // The host's key wins over the one built in. A key that cannot be used refuses every package
    // rather than quietly letting unsigned ones through.
    const QString keyProblem = m_packageCheck.setHostOrBuiltInKey(parameters.publicKey.value_or(QString()),
                                                                  parameters.publicKeyProblem);
    if (!keyProblem.isEmpty())
        qDebug().noquote() << "every package will be refused:" << keyProblem;
    m_updateManager.setSigningKey(m_packageCheck.key());

    setPhase(RunPhase::Checking);
    m_updateManager.checkUpdate();
    if (parameters.visibleCheck)
        runVisibleCheck();
}

void MainWindow::runVisibleCheck()
{
    // The user asked for this check, so a version declined earlier is offered again.
    m_isMandatoryCheck = true;
    m_isVisibleCheck = true;
    ScopeTrace trace("MainWindow::onCheck");
    LoadingBox box;
    if (!dialogLoaded(box))
        return;
    m_loadingBox = &box;
    connect(
        &box, &MessageTipBase::buttonEvent, &box, [this] { endRun("cancelled", "the check was cancelled"); },
        Qt::DirectConnection);
    box.setContentSize(520, 200);
    m_checkTimer.start(m_timings.checkLimitMs);
    // Modal: the answer of the check arrives inside this loop and closes the box, and the
    // decision on it opens the next dialog only once this loop has returned.
    box.exec();
    m_loadingBox = nullptr;
}

void MainWindow::onCheckTimeOut()
{
    m_checkTimer.stop();
    // A server that stays silent this long has failed the check as surely as one that refused
    // it; an answer or an error that still comes later is ignored.
    if (m_phase == RunPhase::Checking && m_loadingBox)
        onShowCheckFailedBox({UpdateFailure::Kind::Network, "no answer within the check limit"});
    if (m_loadingBox)
        m_loadingBox->close();
}

void MainWindow::onErrorInfo(QString error)
{
    ScopeTrace trace("MainWindow::onErrorInfo");
    qDebug() << error << "############";
    if (m_phase != RunPhase::Checking)
        return;
    failCheck(checkFailure(error), "MainWindow::onErrorInfo------1");
}

void MainWindow::failCheck(const UpdateFailure& failure, const QString& silentTraceName)
{
    if (m_loadingBox) {
        // The user asked for this check and is waiting for it: the failure is shown at once.
        m_checkTimer.stop();
        m_loadingBox->close();
        onShowCheckFailedBox(failure);
        return;
    }
    // Nothing waits for a silent check: it ends as quietly as one that found nothing.
    setPhase(RunPhase::Ending);
    quitLater(m_timings.noUpdateQuitMs, silentTraceName, "checkFailed", failure.detail);
}

void MainWindow::onUpdateInfo(bool flag, QVariantHash vHash)
{
    ScopeTrace trace("MainWindow::onUpdateInfo");
    if (m_loadingBox) {
        m_loadingBox->close();
        m_checkTimer.stop();
    }
    // After the latest-version tip, a failed check or the time-out, an answer changes nothing.
    if (m_phase != RunPhase::Checking)
        return;

    if (flag) {
        // An offer that cannot be acted on is a failed check, not an update.
        const QString problem = descriptionProblem(vHash);
        if (!problem.isEmpty()) {
            qDebug().noquote() << "invalid update description:" << problem;
            failCheck({UpdateFailure::Kind::InvalidDescription, problem}, "MainWindow::onErrorInfo------1");
            return;
        }
        onUpdateReminder();
        if (!m_isMandatoryCheck &&
            m_settings.value("Version") == QVariant(vHash.value("Version").toString())) {
            qDebug() << "该版本已经强更新提示过了";
            setPhase(RunPhase::Ending);
            quitLater(m_timings.declinedQuitMs, "MainWindow::onUpdateInfo-------1", "declined",
                      QString("version %1 was declined before").arg(vHash.value("Version").toString()));
            return;
        }
        showUpdateInfoBox(vHash);
        return;
    }

    // The busy box is still set here: it closes only once this handler has returned.
    if (m_loadingBox) {
        onShowHighestVersionTip();
    } else {
        setPhase(RunPhase::Ending);
        quitLater(m_timings.noUpdateQuitMs, "MainWindow::onUpdateInfo------2", "noUpdate",
                  "the installed version is the latest");
    }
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
    setPhase(RunPhase::Offering);
    m_isForceUpdate = false;
    if (vHash.contains("upgrade_type")) {
        const int upgradeType = vHash.value("upgrade_type").toInt();
        qDebug() << "upgrade_type:" << upgradeType;
        m_isForceUpdate = (upgradeType == 101);
        if (m_proxyClient)
            m_proxyClient->sendData(
                {{"code", "isForceupdate"}, {"value", QString::number(m_isForceUpdate ? 1 : 0)}});
    }
    // Opened from the event loop, once this handler and the busy box it closed have returned:
    // a modal dialog opened here would run its loop inside the busy box's.
    QTimer::singleShot(1, this, [this, vHash] {
        if (m_phase == RunPhase::Offering)
            execUpdateInfoBox(vHash);
    });
}

void MainWindow::execUpdateInfoBox(const QVariantHash& vHash)
{
    ScopeTrace trace("MainWindow::showUpdateInfoBox------1");
    UpdateInfoBox box;
    if (!dialogLoaded(box))
        return;
    box.setContentSize(660, 420);
    box.setUpdateInfo(vHash);
    box.setUnsolicited(m_isForceUpdate || !m_isVisibleCheck);
    connect(
        &box, &MessageTipBase::buttonEvent, &box,
        [this, &box, vHash](MessageTipBase::ButtonType type) {
            if (type == MessageTipBase::ButtonRight) {
                box.close();
                setPhase(RunPhase::Downloading);
                m_downloadPhase.begin(vHash);
            } else if (type == MessageTipBase::ButtonLeft) {
                box.close();
                // Declined, forced or not: a later silent check does not offer this version again.
                m_settings.setValue("Version", vHash.value("Version").toString());
                m_settings.sync();
                onForceupdate_Cancel();
                setPhase(RunPhase::Ending);
                quitLater(m_timings.closeQuitMs, "MainWindow::showUpdateInfoBox-------2", "declined",
                          QString("version %1 was declined").arg(vHash.value("Version").toString()));
            }
        },
        Qt::DirectConnection);
    // Modal, as the offer is: nothing else of the run happens until it is answered.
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
    setPhase(RunPhase::Ending);
    // Opened once the busy box, closed by the answer, has returned from its loop.
    QTimer::singleShot(1, this, [this] { execHighestVersionTip(); });
}

void MainWindow::execHighestVersionTip()
{
    ScopeTrace trace("MainWindow::onShowHighestVersionTip------1");
    execClosingNotice(QObject::tr("Already the latest version"),
                      QObject::tr("Current version") + " : " + shortVersion(m_updateManager.m_strVersion),
                      "noUpdate", "the installed version is the latest");
}

void MainWindow::onShowCheckFailedBox(const UpdateFailure& failure)
{
    ScopeTrace trace("MainWindow::onShowCheckFailedBox");
    setPhase(RunPhase::Ending);
    // Opened once the busy box, closed by the failure, has returned from its loop.
    QTimer::singleShot(1, this, [this, failure] { execCheckFailedBox(failure); });
}

void MainWindow::execCheckFailedBox(const UpdateFailure& failure)
{
    ScopeTrace trace("MainWindow::onShowCheckFailedBox------1");
    // Network and server errors share the network sentence; an unusable reply has its own.
    const QString sentence = failure.kind == UpdateFailure::Kind::InvalidDescription
                                 ? failureSentence(failure.kind)
                                 : failureSentence(UpdateFailure::Kind::Network);
    execClosingNotice(QObject::tr("Update check failed!"), sentence, "checkFailed", failure.detail, true);
}

void MainWindow::execClosingNotice(const QString& text, const QString& detail, const QString& outcome,
                                   const QString& outcomeDetail, bool isFailure)
{
    MessageTipBox box;
    if (!dialogLoaded(box))
        return;
    box.setAlert(isFailure);
    box.setContentSize(520, 200);
    box.setButtonRightText(QObject::tr("OK"));
    box.setContextText(text);
    box.setContext2Text(detail);
    connect(
        &box, &MessageTipBase::buttonEvent, &box,
        [this, outcome, outcomeDetail] { endRun(outcome, outcomeDetail); }, Qt::DirectConnection);
    box.exec();
}

void MainWindow::quitLater(int delayMs, const QString& traceName, const QString& outcome,
                           const QString& detail)
{
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, traceName, outcome, detail] {
        ScopeTrace trace(traceName);
        endRun(outcome, detail);
    });
}

void MainWindow::onPackageReady(const VerifiedPackage& package)
{
    m_readyPackage = package;
    setPhase(RunPhase::ReadyToInstall);
    showContinueMessageBox();
}

void MainWindow::showContinueMessageBox()
{
    ScopeTrace trace("MainWindow::showContinueMessageBox");
    // Both ways on start from the event loop: the package was reported from inside the check's
    // own wait, or from the worker's message, neither of which may run a dialog or the hand-off.
    if (!m_isDirectInstallation && !m_isForceUpdate) {
        QTimer::singleShot(1, this, [this] { execContinueMessageBox(); });
        return;
    }
    QTimer::singleShot(1, this, [this] {
        ScopeTrace delayedTrace("MainWindow::showContinueMessageBox------1");
        onInstallation(m_readyPackage->path);
    });
}

void MainWindow::execContinueMessageBox()
{
    ScopeTrace trace("MainWindow::showContinueMessageBox------2");
    if (m_phase != RunPhase::ReadyToInstall)
        return;
    MessageTipBox box;
    if (!dialogLoaded(box))
        return;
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
                // The hand-off waits for a fresh read of the package in a loop of its own, which
                // must not run inside the button's mouse handling.
                QTimer::singleShot(1, this, [this] {
                    ScopeTrace delayedTrace("MainWindow::showContinueMessageBox------3");
                    onInstallation(m_readyPackage->path);
                });
                box.close();
            } else if (type == MessageTipBase::ButtonLeft) {
                // The package stays: a later offer of the same version finds it and skips the download.
                endRun("later", "the verified package is kept for a later installation");
            }
        },
        Qt::DirectConnection);
    box.exec();
}

void MainWindow::onShowReDownloadBox(const UpdateFailure& failure)
{
    ScopeTrace trace("MainWindow::onShowReDownloadBox");
    qDebug().noquote()
        << QString("update failed (%1): %2").arg(failureKindName(failure.kind), failure.detail);
    m_retryFailure = failure;
    // Opened once the dialog or the report that failed has returned.
    QTimer::singleShot(1, this, [this] {
        ScopeTrace delayedTrace("MainWindow::onShowReDownloadBox------1");
        if (m_phase == RunPhase::Ending)
            return;
        if (!m_reDownloadBox) {
            auto box = std::make_unique<MessageTipBox>();
            if (!dialogLoaded(*box))
                return;
            m_reDownloadBox = std::move(box);
            m_reDownloadBox->setContentSize(520, 200);
            m_reDownloadBox->setButtonLeftText(QObject::tr("Retry"));
            m_reDownloadBox->setButtonRightText(QObject::tr("Quit"));
            // The way on is to try again: that button, not the highlighted Quit, takes the keyboard.
            m_reDownloadBox->setDefaultButton(MessageTipBase::ButtonLeft);
            m_reDownloadBox->setAlert(true);
            connect(m_reDownloadBox.get(), &MessageTipBase::buttonEvent, this,
                    &MainWindow::onReDownloadBoxButton, Qt::DirectConnection);
        }
        m_reDownloadBox->setContextText(failureHeadline(m_retryFailure.kind));
        m_reDownloadBox->setContext2Text(failureSentence(m_retryFailure));
        m_reDownloadBox->show();
    });
}

void MainWindow::onReDownloadBoxButton(MessageTipBase::ButtonType type)
{
    if (type == MessageTipBase::ButtonLeft) {
        m_reDownloadBox->hide();
        switch (retryActionFor(m_retryFailure.kind)) {
        case RetryAction::HandOff:
            // The package was verified and is still what the check read: only the start failed.
            QTimer::singleShot(1, this,
                               [this] { onInstallation(m_readyPackage ? m_readyPackage->path : QString()); });
            return;
        case RetryAction::FreshDownload:
            m_readyPackage.reset();
            setPhase(RunPhase::Downloading);
            m_downloadPhase.download(true);
            return;
        case RetryAction::Lock:
        case RetryAction::Download:
            // A package verified already failed at its hand-off (the launcher's copy did not fit,
            // its lock could not be made): that is what is tried again.
            if (m_readyPackage) {
                QTimer::singleShot(1, this, [this] { onInstallation(m_readyPackage->path); });
                return;
            }
            // The download takes the package's lock before it starts.
            setPhase(RunPhase::Downloading);
            m_downloadPhase.download(false);
            return;
        }
    } else if (type == MessageTipBase::ButtonRight) {
        abandonDownload(failureOutcome(m_retryFailure.kind), m_retryFailure.detail);
    }
}

void MainWindow::abandonDownload(const QString& outcome, const QString& detail)
{
    setPhase(RunPhase::Ending);
    m_abandonOutcome = outcome;
    m_abandonDetail = detail;
    m_downloadPhase.abandon();
    onForceupdate_Cancel();
}

bool MainWindow::checkMd5(QString path, QString fileMd5)
{
    return m_packageCheck.checkMd5(path, fileMd5);
}

void MainWindow::onInstallation(QString strInstallationPath)
{
    ScopeTrace trace("MainWindow::onInstallation");
    qDebug() << "onInstallation" << strInstallationPath;
    if (m_phase == RunPhase::Ending)
        return;
    setPhase(RunPhase::HandingOff);
    LauncherInputs inputs;
    inputs.requestedPackage = strInstallationPath;
    inputs.packageFoundEarlier = m_readyPackage ? m_readyPackage->path : QString();
    inputs.exePath = m_exePath;
    inputs.style = GlobalStyle::instance()->getVariants();
    inputs.language = m_lang;
    inputs.installTimeout = m_installTimeout;
    inputs.installerArguments = installerArgumentsOf(m_updateManager.packageDownload().description());
    inputs.packageVersion = m_updateManager.packageDownload().description().value("Version").toString();
    m_handOff.run(inputs);
}

void MainWindow::onAppExit()
{
    ScopeTrace trace("MainWindow::onAppExit");
    setPhase(RunPhase::Ending);
    if (!m_proxyClient)
        return;
    // The host hears first how the run ended, then that it is to close; the updater ends when
    // it does. The launcher was given the package that passed the check last.
    const std::optional<VerifiedPackage>& started = m_packageCheck.verifiedPackage();
    tellOutcome("installerStarted",
                QString("the installer launcher runs %1").arg(started ? started->path : QString()));
    m_proxyClient->sendData({{"code", "closeApp"}});
}

void MainWindow::endRun(const QString& outcome, const QString& detail, int exitCode)
{
    if (!m_outcome.isEmpty())
        return;
    setPhase(RunPhase::Ending);
    m_exitCode = exitCode;
    tellOutcome(outcome, detail);
    if (!m_proxyClient) {
        QCoreApplication::exit(exitCode);
        return;
    }
    // A normal close: the connection closing ends the process (onHostConnectionClosed); a host
    // that does not let it close does not keep the updater.
    // Armed first: the socket may report the connection closed from within close().
    m_closeWaitTimer.start(m_timings.closeWaitMs);
    m_proxyClient->close();
}

void MainWindow::tellOutcome(const QString& outcome, const QString& detail)
{
    m_outcome = outcome;
    qDebug().noquote() << "run outcome:" << outcome << detail;
    if (m_proxyClient)
        m_proxyClient->sendData({{"code", "updateOutcome"}, {"outcome", outcome}, {"detail", detail}});
}

bool MainWindow::dialogLoaded(MessageTipBase& dialog)
{
    const QStringList errors = dialogLoadErrors(dialog);
    if (errors.isEmpty())
        return true;
    for (const QString& error : errors)
        qDebug().noquote() << "dialog could not be loaded:" << error;
    endRun("uiFailed", errors.join('\n'), uiFailedExitCode);
    return false;
}
