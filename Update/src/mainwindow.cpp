#include "mainwindow.h"

#include "dialogmanager.h"
#include "globalstyle.h"
#include "loadingbox.h"
#include "messagetipbox.h"
#include "proxyclient.h"
#include "scopetrace.h"
#include "setupdatemessage.h"
#include "updateinfobox.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QUrl>

namespace {

QString shortVersion(const QString& version)
{
    const QStringList parts = version.split('.', Qt::KeepEmptyParts);
    if (parts.size() > 3)
        return parts.mid(0, 3).join('.');
    return version;
}

} // namespace

MainWindow::MainWindow(QString clientName, QString serverUrl, QString lang)
    : MainWindow(clientName, serverUrl, lang, Timings())
{
}

MainWindow::MainWindow(QString clientName, QString serverUrl, QString lang, const Timings& timings)
    : QWidget(nullptr), m_lang(lang), m_timings(timings), m_packageCheck([this] { return m_isHostGone; }),
      m_downloadPhase(
          m_updateManager, m_packageLock, m_packageCheck, [this] { return m_isHostGone; },
          timings.cancelQuitMs),
      m_handOff(m_packageLock, m_packageCheck, [this] { return m_isHostGone; })
{
    ScopeTrace trace("MainWindow::MainWindow");
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);

    QTimer::singleShot(m_timings.connectDelayMs, this,
                       [this, clientName, serverUrl] { createProxyClient(clientName, serverUrl); });

    connect(&m_updateManager, &UpdateManager::errorInfo, this, &MainWindow::onErrorInfo);
    connect(&m_updateManager, &UpdateManager::updateInfo, this, &MainWindow::onUpdateInfo);
    connect(&m_downloadPhase, &DownloadPhase::packageFound, this, [this](const QString& path) {
        m_installPackagePath = path;
        showContinueMessageBox();
    });
    connect(&m_downloadPhase, &DownloadPhase::packageDownloaded, this, &MainWindow::showContinueMessageBox);
    connect(&m_downloadPhase, &DownloadPhase::cancelled, this, &MainWindow::onForceupdate_Cancel);
    connect(&m_handOff, &InstallationHandOff::handedOff, this, &MainWindow::onAppExit);
    connect(&m_handOff, &InstallationHandOff::notStarted, &m_downloadPhase, &DownloadPhase::offerRetry);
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
    m_handOff.setLauncherFolder(parameters.copyInstallPath);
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

    m_isCheckPending = true;
    m_updateManager.checkUpdate();
    if (parameters.visibleCheck)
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
                m_downloadPhase.begin(vHash);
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
    execClosingNotice(QObject::tr("Already the latest version"),
                      QObject::tr("Current version") + " : " + shortVersion(m_updateManager.m_strVersion));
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
    execClosingNotice(QObject::tr("Update check failed!"),
                      QObject::tr("Please make sure your network connection is working and try again."));
}

void MainWindow::execClosingNotice(const QString& text, const QString& detail)
{
    MessageTipBox box;
    box.setContentSize(520, 200);
    box.setButtonRightText(QObject::tr("OK"));
    box.setContextText(text);
    box.setContext2Text(detail);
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

bool MainWindow::checkMd5(QString path, QString fileMd5)
{
    return m_packageCheck.checkMd5(path, fileMd5);
}

void MainWindow::onInstallation(QString strInstallationPath)
{
    ScopeTrace trace("MainWindow::onInstallation");
    qDebug() << "onInstallation" << strInstallationPath;
    LauncherInputs inputs;
    inputs.requestedPackage = strInstallationPath;
    inputs.packageFoundEarlier = m_installPackagePath;
    inputs.exePath = m_exePath;
    inputs.style = GlobalStyle::instance()->getVariants();
    inputs.language = m_lang;
    inputs.installTimeout = m_installTimeout;
    m_handOff.run(inputs);
}

void MainWindow::onAppExit()
{
    ScopeTrace trace("MainWindow::onAppExit");
    if (m_proxyClient)
        m_proxyClient->sendData({{"code", "closeApp"}});
}
