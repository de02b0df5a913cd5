#pragma once

#include "versionupdate.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantHash>

class QNetworkReply;

// The controller's only way to the update server: builds the signed query, sends it with a
// watchdog, and hands the answer on as an update description or an error text. It also fronts
// the download control of the update that was found.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 50000;

    explicit UpdateManager(QObject* parent = nullptr);

    void checkUpdate();
    void download();
    void stopDownload();
    QString getUpdateFilePath();

    // The full query URL for the current parameters, signature included.
    QString getUpdateConfig();

    // Tests shorten the watchdog; the program always runs with the default.
    void setTimeoutInterval(int ms) { m_timeoutMs = ms; }
    int timeoutInterval() const { return m_timeoutMs; }

    // The update parameters: the controller writes them straight from the host's "setUpdate"
    // message before each check; nothing here validates them.
    QString m_strServerAddr;
    QString m_strLang;
    QString m_strPid;
    QString m_strPlatForm;
    QString m_strVersion;
    QString m_strPackageType;
    // Fills the placeholder inside the signing key. Fixed for the whole run; it is not the
    // application's organisation name.
    QString m_strOrganization;

signals:
    void errorInfo(QString error);
    void updateInfo(bool flag, QVariantHash vHash);
    void updateProgress(QString timeRemaining, double progress, QString installerFile = QString());
    void downloadFailed(QString reason);

public slots:
    void networkAccessFinished(QNetworkReply* reply);
    void onTimeOut();

private:
    QString getStrMd5(const QString& signingText);
    void networkAccessOperate(QString url);

    QTimer m_timer;
    bool m_isTimedOut = true;
    QNetworkAccessManager m_networkManager;
    VersionUpdate m_versionUpdate;
    int m_timeoutMs = kDefaultTimeoutMs;
};
