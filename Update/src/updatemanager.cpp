#include "updatemanager.h"

#include "buildsettings.h"
#include "scopetrace.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent), m_strServerAddr(UPDATER_DEFAULT_ENDPOINT), m_strLang("en"), m_strPid("2834"),
      m_strPlatForm("win"), m_strVersion("1.0.0"), m_strOrganization(UPDATER_ORGANIZATION_WORD),
      m_strSigningKey(UPDATER_SIGNING_KEY)
{
    // The query goes the way the user's other programs go: through the system's proxy, as the
    // download worker does.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    connect(&m_networkManager, &QNetworkAccessManager::finished, this, &UpdateManager::networkAccessFinished);
    connect(&m_timer, &QTimer::timeout, this, &UpdateManager::onTimeOut);
    // A coarse timer may fire up to 5 % late or early; the watchdog is meant to the millisecond.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_versionUpdate, &VersionUpdate::updateProgress, this, &UpdateManager::updateProgress);
}

void UpdateManager::checkUpdate()
{
    ScopeTrace trace("UpdateManager::checkUpdate()");
    qDebug() << "检查更新，是否有新版本需要更新";
    // A check still running is replaced by this one.
    dropPendingReply();
    ++m_checkNumber;
    m_isTimedOut = false;
    m_redirects = 0;
    const QString url = getUpdateConfig();
    qDebug() << "config:" << url;
    const QUrl address(url, QUrl::TolerantMode);
    const QString problem = addressProblem(address);
    if (!problem.isEmpty()) {
        m_timer.stop();
        logFailedCheck(address, problem);
        // Told from the event loop, as a refused connection would be: the caller is still setting
        // up its wait for the answer. A later check makes this one stale.
        QTimer::singleShot(0, this, [this, problem, check = m_checkNumber] {
            if (check == m_checkNumber && !m_isTimedOut)
                emit errorInfo(problem);
        });
        return;
    }
    m_timer.start(m_timeoutMs);
    networkAccessOperate(url);
}

void UpdateManager::download()
{
    ScopeTrace trace("UpdateManager::download()");
    m_versionUpdate.download();
}

void UpdateManager::stopDownload()
{
    ScopeTrace trace("UpdateManager::stopDownload()");
    m_versionUpdate.stopDownload();
}

QString UpdateManager::getUpdateFilePath()
{
    ScopeTrace trace("UpdateManager::getUpdateFilePath()");
    return m_versionUpdate.getUpdateFilePath();
}

QString UpdateManager::getUpdateConfig()
{
    ScopeTrace trace("UpdateManager::getUpdateConfig()");
    // One arg() with every value, so that the values go in unencoded and in this order, and a
    // "%N" that a value happens to hold stays text instead of being taken for a placeholder.
    const QString query = QString("a=%1&lang=%2&pid=%3&platform=%4&v=%5")
                              .arg(QStringLiteral("u"), m_strLang, m_strPid, m_strPlatForm, m_strVersion);
    QString url = serverAddress() + "?&" + query + "&verify=" + getStrMd5(query);
    if (!m_strPackageType.isEmpty())
        url += "&package_type=" + m_strPackageType;
    return url;
}

QString UpdateManager::serverAddress() const
{
    return m_strServerAddr.isEmpty() ? QString(UPDATER_DEFAULT_ENDPOINT) : m_strServerAddr;
}

QString UpdateManager::addressProblem(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return QString("The update server address %1 is not an http or https address")
            .arg(url.toDisplayString(QUrl::RemoveQuery));
    if (url.host().isEmpty())
        return QString("The update server address %1 names no host")
            .arg(url.toDisplayString(QUrl::RemoveQuery));
    return QString();
}

QString UpdateManager::getStrMd5(const QString& query)
{
    ScopeTrace trace("UpdateManager::getStrMd5()");
    // Only the key is formatted: the organisation word fills the placeholder the key holds, and
    // the query is put in front as plain text, so that neither a "%1" in the key nor a "%N" in
    // a host value moves the query or the word to another place. A key without a placeholder
    // is used as it is (arg() would complain about it in the log, key and all).
    static const QRegularExpression placeholder("%L?\\d");
    const QString key =
        m_strSigningKey.contains(placeholder) ? m_strSigningKey.arg(m_strOrganization) : m_strSigningKey;
    const QString signingText = query + "&key=" + key;
    return QString::fromLatin1(
        QCryptographicHash::hash(signingText.toLatin1(), QCryptographicHash::Md5).toHex());
}

void UpdateManager::networkAccessOperate(QString url)
{
    ScopeTrace trace("UpdateManager::networkAccessOperate()");
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Qt asks for gzip by itself and inflates the answer before anyone can count it: a few
    // compressed bytes then become gigabytes in memory. Asking for the body as it is turns that
    // off, and a server that compresses all the same sends text that is not a description.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_networkManager.get(request);
    QNetworkReply* reply = m_reply;
    // Without a limit the network thread reads as fast as the server sends and queues it all for
    // this thread; with one it stops reading while this much waits unread, so that the size
    // check below sees the limit passed with little more than the limit in memory.
    reply->setReadBufferSize(2 * kMaxReplyBytes);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReplyReadyRead(reply); });
}

void UpdateManager::onReplyReadyRead(QNetworkReply* reply)
{
    // The body stays in the reply until it has finished; an endless one must not fill the memory.
    // What counts is what the reply holds for us, not what came over the wire.
    if (reply == m_reply && reply->bytesAvailable() > kMaxReplyBytes)
        failCheck(reply, QString("The reply is larger than %1 bytes").arg(kMaxReplyBytes));
}

void UpdateManager::networkAccessFinished(QNetworkReply* reply)
{
    // A reply of an earlier check, or one given up at the watchdog or at the size limit, has
    // already been reported: it is only released.
    if (m_isTimedOut || reply != m_reply) {
        reply->deleteLater();
        return;
    }
    m_reply = nullptr;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toString();
    qDebug() << "HttpStatus:" << status << target;

    // The watchdog goes on running through the redirects: it limits the whole check.
    if (status == 301) {
        if (followRedirect(reply, target))
            reply->deleteLater();
        return;
    }
    m_timer.stop();

    if (reply->error() != QNetworkReply::NoError) {
        failCheck(reply, reply->errorString());
        return;
    }

    // Counted once more at the end, whatever order the reply's signals came in.
    if (reply->bytesAvailable() > kMaxReplyBytes) {
        failCheck(reply, QString("The reply is larger than %1 bytes").arg(kMaxReplyBytes));
        return;
    }
    const QByteArray data = reply->readAll();
    qDebug() << "data from servers-------------------------------------------------" << data;
    // Anything but a JSON object is not an answer at all, and the check has failed; an object
    // without "NeedUpdate" 1 is an answer that there is nothing newer.
    if (!QJsonDocument::fromJson(data).isObject()) {
        failCheck(reply, "The reply is not an update description");
        return;
    }
    reply->deleteLater();
    if (m_signingKey.state() != SigningKey::State::None) {
        readSignedReply(data);
        return;
    }
    if (m_versionUpdate.parseServerReply(data))
        emit updateInfo(true, m_versionUpdate.description());
    else
        emit updateInfo(false, QVariantHash());
}

void UpdateManager::readSignedReply(const QByteArray& data)
{
    // With a key, the signed payload is the whole description; the reply's other members, which
    // anyone between the publisher and this machine may have written, count for nothing.
    const SignedDescription::Outcome outcome =
        SignedDescription::check(QJsonDocument::fromJson(data).object(), m_signingKey,
                                 DescriptionHost{m_strPid, m_strPlatForm, m_strVersion}, m_clock());
    if (outcome.refusal) {
        qDebug().noquote() << outcome.refusal->text;
        m_versionUpdate.setDescription(QVariantHash());
        emit errorInfo(outcome.refusal->text);
        return;
    }
    m_versionUpdate.setDescription(outcome.description);
    if (outcome.needUpdate)
        emit updateInfo(true, outcome.description);
    else
        emit updateInfo(false, QVariantHash());
}

bool UpdateManager::followRedirect(QNetworkReply* reply, const QString& target)
{
    const QUrl from = reply->url();
    const QUrl to(target, QUrl::TolerantMode);
    const QString scheme = to.scheme().toLower();
    // Only on to another web address, and never from https back to plain http: a redirect
    // must not make a local file or inline data the update description.
    const bool allowed = scheme == "https" || (scheme == "http" && from.scheme().toLower() != "https");
    if (!allowed) {
        failCheck(reply, QString("Redirect to %1 refused").arg(target));
        return false;
    }
    if (m_redirects >= kMaxRedirects) {
        failCheck(reply, QString("More than %1 redirects").arg(kMaxRedirects));
        return false;
    }
    ++m_redirects;
    networkAccessOperate(target);
    return true;
}

void UpdateManager::failCheck(QNetworkReply* reply, const QString& error)
{
    m_timer.stop();
    logFailedCheck(reply->request().url(), error);
    if (reply == m_reply)
        dropPendingReply();
    else
        reply->deleteLater();
    emit errorInfo(error);
}

void UpdateManager::logFailedCheck(const QUrl& url, const QString& error)
{
    qDebug() << QString("UpdateManager: Error: Cannot Check %1 failed: %2")
                    .arg(QString::fromLatin1(url.toEncoded()), error);
}

void UpdateManager::dropPendingReply()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // Aborting closes the connection; the reply's own finished signal then finds it stale.
    reply->abort();
    reply->deleteLater();
}

void UpdateManager::onTimeOut()
{
    m_isTimedOut = true;
    m_timer.stop();
    dropPendingReply();
    emit errorInfo("Connection timed out");
}
