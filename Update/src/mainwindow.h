#pragma once

#include "downloadphase.h"
#include "installationhandoff.h"
#include "installationrecord.h"
#include "packagecheck.h"
#include "packagelock.h"
#include "runphase.h"
#include "updatefailure.h"
#include "updatemanager.h"
#include "verifiedpackage.h"

#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariantHash>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class LoadingBox;
class MessageTipBase;
class MessageTipBox;
class ProxyClient;
class SetUpdateMessage;

// The updater's controller. It stays hidden and drives the whole run through dialogs: it
// connects back to the host, takes the look and the update parameters from the host's
// messages, checks for an update, offers it, has the package downloaded and verified, starts
// the installer launcher and asks the host to close. The host closing the connection ends the
// run at once, whatever is on screen.
//
// The run goes through the phases of RunPhase; setPhase() is the one place that changes it.
// Whenever the updater ends by itself it first tells the host how the run ended
// ("updateOutcome"), then closes the connection.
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
        // How long a host may take to answer the closing of the connection.
        int closeWaitMs = 1000;
    };

    // The exit code when a dialog could not be loaded.
    static constexpr int uiFailedExitCode = 5;

    MainWindow(QString clientName, QString serverUrl, QString lang);
    MainWindow(QString clientName, QString serverUrl, QString lang, const Timings& timings);
    ~MainWindow() override;

    RunPhase phase() const { return m_phase; }
    // Tests lay out an installation of their own to copy the launcher from.
    void setLauncherSource(const QString& folder) { m_handOff.setLauncherSource(folder); }

private slots:
    void onErrorInfo(QString error);
    void onUpdateInfo(bool flag, QVariantHash vHash);
    void onInstallation(QString strInstallationPath);
    bool checkMd5(QString path, QString fileMd5);

private:
    void setPhase(RunPhase next);
    void createProxyClient(const QString& clientName, const QString& serverUrl);
    void onHostConnectionClosed();
    void onHostMessage(const QVariantMap& vMap);
    // Tells the host how the launcher's last run ended ("lastInstallation"), once, when the
    // launcher left a record of it that can be believed.
    void reportLastInstallation();
    // Removes what earlier runs left and no run will use: launcher folders nobody uses, and the
    // package the last record names once the host has its version installed.
    void removeLeftovers(const QString& installedVersion);
    void applyStyle(const QVariantMap& vMap);
    void applyUpdateParameters(const SetUpdateMessage& parameters);
    void runVisibleCheck();
    void onCheckTimeOut();
    void failCheck(const UpdateFailure& failure, const QString& silentTraceName);

    void showUpdateInfoBox(const QVariantHash& vHash);
    void execUpdateInfoBox(const QVariantHash& vHash);
    void onUpdateReminder();
    void onForceupdate_Cancel();
    void onShowHighestVersionTip();
    void execHighestVersionTip();
    void onShowCheckFailedBox(const UpdateFailure& failure);
    void execCheckFailedBox(const UpdateFailure& failure);
    // A box with "OK" alone, whose button ends the run with this outcome; an alert when it
    // reports a failure.
    void execClosingNotice(const QString& text, const QString& detail, const QString& outcome,
                           const QString& outcomeDetail, bool isFailure = false);
    void quitLater(int delayMs, const QString& traceName, const QString& outcome, const QString& detail);

    void onPackageReady(const VerifiedPackage& package);
    void showContinueMessageBox();
    void execContinueMessageBox();
    void onShowReDownloadBox(const UpdateFailure& failure);
    void onReDownloadBoxButton(MessageTipBase::ButtonType type);
    // Stops the download and removes this run's files, then ends the run with this outcome.
    void abandonDownload(const QString& outcome, const QString& detail);
    void onAppExit();

    // Tells the host how the run ended, closes the connection and ends the process.
    void endRun(const QString& outcome, const QString& detail, int exitCode = 0);
    // Notes how the run ended, in the log and, when connected, to the host ("updateOutcome").
    void tellOutcome(const QString& outcome, const QString& detail);
    // False, after ending the run with "uiFailed", when the dialog's document did not load.
    bool dialogLoaded(MessageTipBase& dialog);

    QSettings m_settings;
    RunPhase m_phase = RunPhase::Connecting;
    bool m_isDirectInstallation = false;
    bool m_isMandatoryCheck = true;
    bool m_isForceUpdate = false;
    bool m_isVisibleCheck = false; // the user asked for this check: its offer was expected
    QString m_lang;
    QString m_exePath;
    int m_installTimeout = 65000;
    ProxyClient* m_proxyClient = nullptr;
    QTimer m_checkTimer;
    // The busy box of a visible check while it is open; a silent check has none.
    LoadingBox* m_loadingBox = nullptr;
    UpdateManager m_updateManager;
    Timings m_timings;
    // One run at a time downloads and hands off a given package.
    PackageLock m_packageLock;
    // Checks packages and keeps the one that passed last, the only one the hand-off starts.
    PackageCheck m_packageCheck;
    DownloadPhase m_downloadPhase;
    InstallationHandOff m_handOff;
    // The package that passed the check, as it was read: what the hand-off is given.
    std::optional<VerifiedPackage> m_readyPackage;
    // Made at the first failure after the offer and shown again, with that failure's texts,
    // at every later one of the run.
    std::unique_ptr<MessageTipBox> m_reDownloadBox;
    UpdateFailure m_retryFailure;
    // How the run ends once an abandoned download has removed its files.
    QString m_abandonOutcome;
    QString m_abandonDetail;
    // Set once the outcome has gone to the host: the run ends with this exit code.
    QString m_outcome;
    int m_exitCode = 0;
    // Ends the process when the host does not answer the closing of the connection.
    QTimer m_closeWaitTimer;
    // The launcher's record of the last installation, taken when the host connected.
    std::optional<InstallationRecord> m_lastInstallation;
};
