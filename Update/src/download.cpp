#include "download.h"

#include "proxyserver.h"
#include "startrequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
const char kWorkerProgram[] = "DownLoadProcess.exe";
const char kFirstWorkerName[] = "DownLoadProcess";
} // namespace

Download::Download(QString url, QString savePath, QObject*)
    : QObject(nullptr), m_strAppDir(QCoreApplication::applicationDirPath()),
      m_pProxyServer(new ProxyServer("Lumora", 5288, this)), m_strUrl(url), m_urls({url}),
      m_strSavePath(savePath)
{
    // Any local process can reach the server's port; only the workers started here are heard.
    m_pProxyServer->acceptOnlyStartedClients();
    // The user sees these intervals pass; a coarse timer may end them up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_restartTimer.setTimerType(Qt::PreciseTimer);
    m_restartTimer.setSingleShot(true);
    connect(
        m_pProxyServer, &ProxyServer::clientConnected, m_pProxyServer,
        [this](QString strClientName) { sendStartDownFile(strClientName); }, Qt::DirectConnection);
    connect(
        m_pProxyServer, &ProxyServer::clientClosed, m_pProxyServer,
        [this](QString strClientName) { onWorkerClosed(strClientName); }, Qt::DirectConnection);
    connect(
        m_pProxyServer, &ProxyServer::receivedDate, m_pProxyServer,
        [this](QString clientName, QVariantMap vMap) { onWorkerMessage(clientName, vMap); },
        Qt::DirectConnection);
    connect(
        &m_timer, &QTimer::timeout, &m_timer, [this] { checkStall(); }, Qt::DirectConnection);
    connect(&m_restartTimer, &QTimer::timeout, this, &Download::reDownload);
}

// The server goes with this object, and with it the process object of each worker, whose
// destruction ends a worker that is still running.
Download::~Download() = default;

quint16 Download::serverPort() const
{
    return m_pProxyServer->serverPort();
}

QString Download::partialPath() const
{
    return m_strSavePath + "_" + "0";
}

void Download::watchNewWorker()
{
    m_lastBytesReceived = -1;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    m_timer.stop();
    m_timer.start(m_stallIntervalMs);
    m_isFinished = false;
}

void Download::setMirrors(const QStringList& mirrors)
{
    m_urls = QStringList({m_strUrl}) + mirrors;
}

bool Download::tryNextAddress(const QString& why)
{
    if (m_urlIndex + 1 >= m_urls.size())
        return false;
    ++m_urlIndex;
    m_attemptsWithoutProgress = 0;
    qDebug().noquote() << QString("download from %1 failed: %2; trying %3")
                              .arg(m_urls.at(m_urlIndex - 1), why, currentUrl());
    m_restartTimer.start(m_restartDelayMs);
    return true;
}

void Download::start()
{
    m_startPos = 0;
    m_urlIndex = 0;
    m_attemptsWithoutProgress = 0;
    m_restartTimer.stop();
    watchNewWorker();
    QFile::remove(partialPath());
    retireWorker();
    m_strClientName = kFirstWorkerName;
    qDebug().noquote() << "download from" << currentUrl();
    launchWorker();
    qDebug() << "=================m_pProxyServer====================" << m_pProxyServer->clientCount();
}

bool Download::startFromNextAddress(const QString& why)
{
    if (m_urlIndex + 1 >= m_urls.size())
        return false;
    m_timer.stop();
    m_restartTimer.stop();
    retireWorker();
    // Nothing of the refused bytes is kept: which of them were wrong cannot be told.
    QFile::remove(partialPath());
    m_startPos = 0;
    return tryNextAddress(why);
}

void Download::stop()
{
    m_isQuit = true;
    // Neither a pending replacement nor the watchdog may bring a worker back.
    m_restartTimer.stop();
    m_timer.stop();
    retireWorker();
}

void Download::launchWorker()
{
    m_workerSecret = m_pProxyServer->createClientApp(m_strAppDir + "/" + kWorkerProgram, m_strClientName,
                                                     QString(), QString(), QString());
}

void Download::retireWorker()
{
    if (m_workerSecret.isEmpty())
        return;
    if (isCurrentWorker(m_strClientName))
        sendQuit(m_strClientName);
    else
        m_pProxyServer->endClient(m_workerSecret);
    m_workerSecret.clear();
}

bool Download::isCurrentWorker(const QString& name) const
{
    return !m_workerSecret.isEmpty() && m_pProxyServer->clientSecret(name) == m_workerSecret;
}

void Download::sendStartDownFile(const QString& name)
{
    // Registrations under a worker's name need its secret; this keeps an earlier worker of ours
    // that registers late from being sent work.
    if (!isCurrentWorker(name))
        return;
    StartRequest request;
    request.url = QUrl(currentUrl(), QUrl::TolerantMode);
    request.savePath = m_strSavePath;
    request.startPos = m_startPos;
    request.expectedSize = m_expectedSize;
    m_pProxyServer->sendData(name, request.toMessage());
}

void Download::sendQuit(const QString& name)
{
    QVariantMap map;
    map.insert("code", "quit");
    m_pProxyServer->sendData(name, map);
}

void Download::onWorkerMessage(const QString& name, const QVariantMap& map)
{
    const QString code = map.value("code").toString();
    if (code != "downloadProgress" && code != "finishedDownFile" && code != "reDownFile")
        return;
    if (!isCurrentWorker(name)) {
        // An earlier worker still talking: its word no longer counts, and it is told to end.
        sendQuit(name);
        return;
    }
    if (code == "downloadProgress") {
        m_bytesReceived = qint64(map.value("bytesReceived").toULongLong());
        m_bytesTotal = qint64(map.value("bytesTotal").toULongLong());
        if (m_bytesReceived != 0 && m_bytesTotal != 0)
            emit downloadProgress(m_bytesReceived, m_bytesTotal);
    } else if (code == "finishedDownFile") {
        m_isFinished = true;
        if (m_bytesTotal != 0 && quint64(m_bytesReceived) >= quint64(m_bytesTotal))
            doFinished();
        else
            restartDownload("the worker reported the end before the total");
    } else {
        m_isFinished = true;
        const QString reason = map.value("reason").toString();
        restartDownload(reason.isEmpty() ? QString("the worker gave up") : reason,
                        map.value("permanent").toBool());
    }
}

void Download::onWorkerClosed(const QString& name)
{
    if (!m_isFinished && !m_isQuit && isCurrentWorker(name))
        restartDownload("the worker ended unasked");
}

void Download::checkStall()
{
    if (m_bytesTotal != 0 && quint64(m_bytesReceived) >= quint64(m_bytesTotal)) {
        doFinished();
    } else if (m_lastBytesReceived == m_bytesReceived) {
        m_isFinished = true;
        restartDownload(QString("no progress for %1 ms").arg(m_stallIntervalMs));
    } else if (isTooSlow() && m_urlIndex + 1 < m_urls.size()) {
        // Another address may do better; with none, a slow one is still the only way there.
        m_isFinished = true;
        restartDownload(QString("fewer than %1 bytes a second for %2 ms")
                            .arg(m_lowestBytesPerSecond)
                            .arg(m_stallIntervalMs),
                        true);
    } else {
        m_lastBytesReceived = m_bytesReceived;
    }
}

bool Download::isTooSlow() const
{
    // The first interval of each worker is its own: starting, connecting and the server's first
    // answer take part of it.
    if (m_lastBytesReceived < 0)
        return false;
    return (m_bytesReceived - m_lastBytesReceived) * 1000 < m_lowestBytesPerSecond * m_stallIntervalMs;
}

void Download::restartDownload(const QString& why, bool permanent)
{
    m_timer.stop();
    retireWorker();
    // Whatever the attempt's messages said, the disk tells whether it brought anything.
    const bool progressed = QFileInfo(partialPath()).size() > m_startPos;
    m_startPos = 0;
    m_attemptsWithoutProgress = progressed ? 0 : m_attemptsWithoutProgress + 1;
    if (permanent || m_attemptsWithoutProgress > kRetriesWithoutProgress) {
        if (tryNextAddress(why))
            return;
        qDebug().noquote() << "download failed:" << why
                           << (permanent ? "(no attempt can mend this)"
                                         : "(no new byte in a row of attempts)");
        emit failed(why);
        return;
    }
    const int delayMs = m_attemptsWithoutProgress == 0 ? m_restartDelayMs
                                                       : kFirstBackOffMs << (m_attemptsWithoutProgress - 1);
    qDebug().noquote() << QString("download attempt failed: %1; next in %2 ms, %3 more without a new byte")
                              .arg(why)
                              .arg(delayMs)
                              .arg(kRetriesWithoutProgress - m_attemptsWithoutProgress);
    m_restartTimer.start(delayMs);
}

void Download::reDownload()
{
    watchNewWorker();
    const qint64 size = QFileInfo(partialPath()).size();
    qDebug() << "=================reDownload====================" << size;
    m_startPos = size;
    m_strClientName = QString("DownLoadProcess_%1").arg(m_nClientIndex);
    ++m_nClientIndex;
    launchWorker();
}

void Download::doFinished()
{
    qDebug() << "doFinished:" << m_bytesTotal << m_bytesReceived;
    m_isFinished = true;
    m_timer.stop();
    retireWorker();
    emit finished();
}
