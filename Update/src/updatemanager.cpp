#include "updatemanager.h"

#include "buildsettings.h"
#include "scopetrace.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent), m_strServerAddr(UPDATER_DEFAULT_ENDPOINT), m_strLang("en"), m_strPid("2834"),
      m_strPlatForm("win"), m_strVersion("1.0.0"), m_strOrganization(UPDATER_ORGANIZATION_WORD)
{
    // The query goes the way the user's other programs go: through the system's proxy, as the
    // download worker does.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    connect(&m_networkManager, &QNetworkAccessManager::finished, this, &UpdateManager::networkAccessFinished);
    connect(&m_timer, &QTimer::timeout, this, &UpdateManager::onTimeOut);
    // A coarse timer may fire up to 5 % late or early; the watchdog is meant to the millisecond.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_versionUpdate, &VersionUpdate::updateProgress, this, &UpdateManager::updateProgress);
    connect(&m_versionUpdate, &VersionUpdate::downloadFailed, this, &UpdateManager::downloadFailed);
}

void UpdateManager::checkUpdate()
{
    ScopeTrace trace("UpdateManager::checkUpdate()");
    qDebug() << "检查更新，是否有新版本需要更新";
    // A check still running is replaced by this one.
    dropPendingReply();
    m_isTimedOut = false;
    m_redirects = 0;
    m_timer.start(m_timeoutMs);
    const QString url = getUpdateConfig();
    qDebug() << "config:" << url;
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
    // Each arg() fills the lowest placeholder left, so the values go in exactly as the server
    // expects them to have been signed: unencoded, in this order.
    const QString query = QString("a=%1&lang=%2&pid=%3&platform=%4&v=%5")
                              .arg(QString("u"))
                              .arg(m_strLang)
                              .arg(m_strPid)
                              .arg(m_strPlatForm)
                              .arg(m_strVersion);
    const QString signature = getStrMd5(query);
    if (m_strPackageType.isEmpty())
        return QString("%1?&%2&verify=%3").arg(m_strServerAddr).arg(query).arg(signature);
    return QString("%1?&%2&verify=%3&package_type=%4")
        .arg(m_strServerAddr)
        .arg(query)
        .arg(signature)
        .arg(m_strPackageType);
}

QString UpdateManager::getStrMd5(const QString& query)
{
    ScopeTrace trace("UpdateManager::getStrMd5()");
    // The key carries a placeholder of its own: the first arg() takes "%1", the second one
    // replaces the key's placeholder with the organisation word.
    const QString signingText = QString("%1&key=" UPDATER_SIGNING_KEY).arg(query).arg(m_strOrganization);
    return QString::fromLatin1(
        QCryptographicHash::hash(signingText.toLatin1(), QCryptographicHash::Md5).toHex());
}

void UpdateManager::networkAccessOperate(QString url)
{
    ScopeTrace trace("UpdateManager::networkAccessOperate()");
    m_reply = m_networkManager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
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
    qDebug() << QString("UpdateManager: Error: Cannot Check %1 failed: %2")
                    .arg(QString::fromLatin1(reply->request().url().toEncoded()), error);
    if (reply == m_reply)
        dropPendingReply();
    else
        reply->deleteLater();
    emit errorInfo(error);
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
