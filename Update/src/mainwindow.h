#pragma once

#include "downloadphase.h"
#include "installationhandoff.h"
#include "packagecheck.h"
#include "packagelock.h"
#include "updatemanager.h"

#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariantHash>
#include <QVariantMap>
#include <QWidget>

class LoadingBox;
class ProxyClient;
class SetUpdateMessage;

// The updater's controller. It stays hidden and drives the whole run through dialogs: it
// connects back to the host, takes the look and the update parameters from the host's
// messages, checks for an update, offers it, has the package downloaded and verified, starts
// the installer launcher and asks the host to close. The host closing the connection ends the
// run at once, whatever is on screen.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // The delays that shape the run. Tests shorten them; the program always runs with these.
    struct Timings
    {
        int connectDelayMs = 150;
        int checkLimitMs = 10000;
        int declinedQuitMs = 5000;
        int noUpdateQuitMs = 2000;
        int closeQuitMs = 5000;
        int cancelQuitMs = 1000;
    };

    MainWindow(QString clientName, QString serverUrl, QString lang);
    MainWindow(QString clientName, QString serverUrl, QString lang, const Timings& timings);
    ~MainWindow() override;

private slots:
    void onErrorInfo(QString error);
    void onUpdateInfo(bool flag, QVariantHash vHash);
    void onInstallation(QString strInstallationPath);
    bool checkMd5(QString path, QString fileMd5);

private:
    void createProxyClient(const QString& clientName, const QString& serverUrl);
    void onHostConnectionClosed();
    void onHostMessage(const QVariantMap& vMap);
    void applyStyle(const QVariantMap& vMap);
    void applyUpdateParameters(const SetUpdateMessage& parameters);
    void runVisibleCheck();
    void onCheckTimeOut();

    void showUpdateInfoBox(const QVariantHash& vHash);
    void execUpdateInfoBox(const QVariantHash& vHash);
    void onUpdateReminder();
    void onForceupdate_Cancel();
    void onShowHighestVersionTip();
    void execHighestVersionTip();
    void onShowCheckFailedBox();
    void execCheckFailedBox();
    // A box with "OK" alone, whose button ends the run; an alert when it reports a failure.
    void execClosingNotice(const QString& text, const QString& detail, bool isFailure = false);
    void quitLater(int delayMs, const QString& traceName);

    void showContinueMessageBox();
    void execContinueMessageBox();
    void onAppExit();

    QSettings m_settings;
    bool m_isDirectInstallation = false;
    bool m_isMandatoryCheck = true;
    bool m_isLatestTipShown = false;
    bool m_isCheckFailedShown = false; // once true, every later answer is ignored, as after the tip
    bool m_isCheckPending = false;     // a check has been sent and its outcome not yet handled
    bool m_isForceUpdate = false;
    bool m_isVisibleCheck = false; // the user asked for this check: its offer was expected
    bool m_isHostGone = false;     // the host closed the connection: the run is ending
    QString m_lang;
    QString m_exePath;
    int m_installTimeout = 65000;
    QString m_installPackagePath;
    ProxyClient* m_proxyClient = nullptr;
    QTimer m_checkTimer;
    LoadingBox* m_loadingBox = nullptr;
    UpdateManager m_updateManager;
    Timings m_timings;
    // One run at a time downloads and hands off a given package.
    PackageLock m_packageLock;
    // Checks packages and keeps the one that passed last, the only one the hand-off starts.
    PackageCheck m_packageCheck;
    DownloadPhase m_downloadPhase;
    InstallationHandOff m_handOff;
};
