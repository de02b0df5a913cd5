#pragma once

#include "messagetipbase.h"
#include "packageverifier.h"
#include "updatemanager.h"

#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariantHash>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class LoadingBox;
class ProxyClient;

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
    void applyUpdateParameters(const QVariantMap& vMap);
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
    void quitLater(int delayMs, const QString& traceName);

    void showDownloadMessageBox(const QVariantHash& vHash);
    void startDownload();
    void useOrDownloadPackage(const QVariantHash& vHash);
    void onDownloadProgress(QString timeRemaining, double progress, QString installerFile);
    void onDownloadFailed(const QString& reason);
    void verifyDownloadedPackage();
    // True when the package passes every check the description and the key ask for. On false,
    // `refusal` says which check failed after the MD5, or stays empty when the MD5 itself did.
    bool verifyPackage(const QString& path, const QVariantHash& vHash, QString* refusal);
    void onProgressBoxButton(MessageTipBase::ButtonType type);
    void onShowReDownloadBox(const QVariantHash& vHash);
    void onReDownloadBoxButton(MessageTipBase::ButtonType type);
    void showContinueMessageBox();
    void execContinueMessageBox();
    void stopAndRemovePackageLater(const QVariantHash& vHash);
    bool refuseUnsafePackageName(const QVariantHash& vHash);

    QString getInstallPackagePath(const QVariantHash& hash);
    QString getInstallatePath();
    void onAppExit();
    // Why the launcher was not started, or an empty text once it runs.
    QString startLauncher(const QString& packagePath, const QStringList& arguments);
    // Holds the package's lock for the rest of the run. False when another run holds it.
    bool lockPackage(const QString& packagePath);
    bool holdsPackageLock(const QString& packagePath) const;
    void releasePackageLock();

    QSettings m_settings;
    bool m_isDirectInstallation = false;
    bool m_isMandatoryCheck = true;
    bool m_isLatestTipShown = false;
    bool m_isCheckFailedShown = false; // once true, every later answer is ignored, as after the tip
    bool m_isCheckPending = false;     // a check has been sent and its outcome not yet handled
    bool m_isForceUpdate = false;
    bool m_isHostGone = false; // the host closed the connection: the run is ending
    QString m_lang;
    QString m_exePath;
    int m_installTimeout = 65000;
    QString m_installPackagePath;
    QString m_dirPath;
    ProxyClient* m_proxyClient = nullptr;
    QTimer m_checkTimer;
    LoadingBox* m_loadingBox = nullptr;
    UpdateManager m_updateManager;
    Timings m_timings;
    // One run at a time downloads and hands off a given package: the lock sits beside it.
    std::unique_ptr<QLockFile> m_packageLock;
    QString m_lockedPackage;
    // The package whose digest last matched, and that digest: the hand-off starts only this file,
    // and only while it still matches.
    QString m_verifiedPackage;
    QString m_verifiedDigest;
    QByteArray m_verifiedSha256;
    // The SHA-256 taken by the last checkMd5, from the same read as its MD5.
    QByteArray m_lastSha256;
    PackageVerifier m_packageVerifier;
};
