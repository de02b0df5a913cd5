#pragma once

#include "signeddescription.h"
#include "signingkey.h"
#include "versionupdate.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantHash>

#include <functional>

class QNetworkReply;

// The controller's only way to the update server: builds the signed query, sends it with a
// watchdog, and hands the answer on as an update description or an error text. It also fronts
// the download control of the update that was found.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 50000;
    // An update description is a few KiB; a reply that grows past this is not one.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;
    // Permanent redirects followed in one check before it is given up.
    static constexpr int kMaxRedirects = 5;

    explicit UpdateManager(QObject* parent = nullptr);

    void checkUpdate();
    void download();
    void stopDownload();
    QString getUpdateFilePath();
    // The download of the package found: its progress, completion and failure.
    VersionUpdate& packageDownload() { return m_versionUpdate; }

    // The full query URL for the current parameters, signature included.
    QString getUpdateConfig();
    // Where the query goes: the host's address, or the built-in endpoint when the host gave none.
    QString serverAddress() const;
    // Why the query must not be sent to this address (empty when it may): only web addresses
    // are asked, so that no local file, resource or clear-text transfer becomes the answer.
    static QString addressProblem(const QUrl& url);

    // The publisher's key. With one, only a reply whose signed description passes every rule is
    // an answer; without one, the reply's own members are the description.
    void setSigningKey(const SigningKey& key) { m_signingKey = key; }
    // Tests decide what "now" is for a description's expiry.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Tests shorten the watchdog; the program always runs with the default.
    void setTimeoutInterval(int ms) { m_timeoutMs = ms; }
    int timeoutInterval() const { return m_timeoutMs; }

    // The update parameters: the controller writes them from the host's "setUpdate" message
    // (SetUpdateMessage) before each check. An empty address stands for the built-in endpoint;
    // the rest are sent as they are.
    QString m_strServerAddr;
    QString m_strLang;
    QString m_strPid;
    QString m_strPlatForm;
    QString m_strVersion;
    QString m_strPackageType;
    // Fills the placeholder inside the signing key. Fixed for the whole run; it is not the
    // application's organisation name.
    QString m_strOrganization;
    // The build's signing key; it holds one "%N" that the organisation word fills.
    QString m_strSigningKey;

signals:
    void errorInfo(QString error);
    void updateInfo(bool flag, QVariantHash vHash);
    void updateProgress(QString timeRemaining, double progress, QString installerFile = QString());

public slots:
    void networkAccessFinished(QNetworkReply* reply);
    void onTimeOut();

private:
    QString getStrMd5(const QString& query);
    void networkAccessOperate(QString url);
    bool followRedirect(QNetworkReply* reply, const QString& target);
    void onReplyReadyRead(QNetworkReply* reply);
    void failCheck(QNetworkReply* reply, const QString& error);
    void logFailedCheck(const QUrl& url, const QString& error);
    void dropPendingReply();
    void readSignedReply(const QByteArray& data);

    QTimer m_timer;
    bool m_isTimedOut = true;
    // The request of the running check; any other reply that finishes is stale and only released.
    QPointer<QNetworkReply> m_reply;
    int m_redirects = 0;
    // Counts the checks begun, so that a failure told later belongs to the check it was found in.
    int m_checkNumber = 0;
    QNetworkAccessManager m_networkManager;
    VersionUpdate m_versionUpdate;
    int m_timeoutMs = kDefaultTimeoutMs;
    SigningKey m_signingKey;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};
