#include "updatemanager.h"

#include "buildsettings.h"
#include "scopetrace.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent), m_strServerAddr(UPDATER_DEFAULT_ENDPOINT), m_strLang("en"), m_strPid("2834"),
      m_strPlatForm("win"), m_strVersion("1.0.0"), m_strOrganization(UPDATER_ORGANIZATION_WORD)
{
    connect(&m_networkManager, &QNetworkAccessManager::finished, this, &UpdateManager::networkAccessFinished);
    connect(&m_timer, &QTimer::timeout, this, &UpdateManager::onTimeOut);
    connect(&m_versionUpdate, &VersionUpdate::updateProgress, this, &UpdateManager::updateProgress);
    connect(&m_versionUpdate, &VersionUpdate::downloadFailed, this, &UpdateManager::downloadFailed);
}

void UpdateManager::checkUpdate()
{
    ScopeTrace trace("UpdateManager::checkUpdate()");
    qDebug() << "检查更新，是否有新版本需要更新";
    m_isTimedOut = false;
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
    m_networkManager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
}

void UpdateManager::networkAccessFinished(QNetworkReply* reply)
{
    // A reply after the watchdog fired belongs to a check that has already been reported.
    if (m_isTimedOut)
        return;
    m_timer.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toString();
    qDebug() << "HttpStatus:" << status << target;

    if (status == 301) {
        networkAccessOperate(target);
        reply->deleteLater();
        return;
    }

    if (reply->error() != QNetworkReply::NoError) {
        const QString error = reply->errorString();
        qDebug() << QString("UpdateManager: Error: Cannot Check %1 failed: %2")
                        .arg(QString::fromLatin1(reply->request().url().toEncoded()), error);
        emit errorInfo(error);
        reply->deleteLater();
        return;
    }

    const QByteArray data = reply->readAll();
    qDebug() << "data from servers-------------------------------------------------" << data;
    if (!data.isEmpty() && m_versionUpdate.parseServerReply(data))
        emit updateInfo(true, m_versionUpdate.description());
    else
        emit updateInfo(false, QVariantHash());
    reply->deleteLater();
}

void UpdateManager::onTimeOut()
{
    m_isTimedOut = true;
    m_timer.stop();
    emit errorInfo("Connection timed out");
}
