#include "download.h"

#include "proxyserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {
const char kWorkerProgram[] = "DownLoadProcess.exe";
const char kFirstWorkerName[] = "DownLoadProcess";
} // namespace

Download::Download(QString url, QString savePath, QObject*)
    : QObject(nullptr), m_strAppDir(QCoreApplication::applicationDirPath()),
      m_pProxyServer(new ProxyServer("Lumora", 5288, this)), m_strUrl(url), m_strSavePath(savePath)
{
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

void Download::start()
{
    m_startPos = 0;
    watchNewWorker();
    QFile::remove(partialPath());
    if (!m_strClientName.isEmpty())
        sendQuit(m_strClientName);
    m_pProxyServer->createClientApp(m_strAppDir + "/" + kWorkerProgram, kFirstWorkerName, QString(),
                                    QString(), QString());
    m_strClientName = kFirstWorkerName;
    qDebug() << "=================m_pProxyServer====================" << m_pProxyServer->clientCount();
}

void Download::stop()
{
    m_isQuit = true;
    sendQuit(m_strClientName);
}

void Download::sendStartDownFile(const QString& name)
{
    QVariantMap map;
    map.insert("code", "startDownFile");
    map.insert("downUrl", m_strUrl);
    map.insert("savePath", m_strSavePath);
    map.insert("startPos", QVariant::fromValue<quint64>(quint64(m_startPos)));
    m_pProxyServer->sendData(name, map);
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
    if (code == "downloadProgress") {
        if (name != m_strClientName) {
            sendQuit(name);
            return;
        }
        m_bytesReceived = qint64(map.value("bytesReceived").toULongLong());
        m_bytesTotal = qint64(map.value("bytesTotal").toULongLong());
        if (m_bytesReceived != 0 && m_bytesTotal != 0)
            emit downloadProgress(m_bytesReceived, m_bytesTotal);
    } else if (code == "finishedDownFile") {
        m_isFinished = true;
        sendQuit(name);
        if (m_bytesTotal != 0 && quint64(m_bytesReceived) >= quint64(m_bytesTotal))
            doFinished();
        else
            restartDownload();
    } else if (code == "reDownFile") {
        m_isFinished = true;
        sendQuit(name);
        restartDownload();
    }
}

void Download::onWorkerClosed(const QString& name)
{
    if (!m_isFinished && name == m_strClientName && !m_isQuit)
        restartDownload();
}

void Download::checkStall()
{
    if (m_bytesTotal != 0 && quint64(m_bytesReceived) >= quint64(m_bytesTotal)) {
        doFinished();
    } else if (m_lastBytesReceived == m_bytesReceived) {
        m_timer.stop();
        m_isFinished = true;
        sendQuit(m_strClientName);
        restartDownload();
    } else {
        m_lastBytesReceived = m_bytesReceived;
    }
}

void Download::restartDownload()
{
    m_startPos = 0;
    if (!m_strClientName.isEmpty())
        sendQuit(m_strClientName);
    QTimer::singleShot(m_restartDelayMs, this, &Download::reDownload);
}

void Download::reDownload()
{
    watchNewWorker();
    const qint64 size = QFileInfo(partialPath()).size();
    qDebug() << "=================reDownload====================" << size;
    m_startPos = size;
    m_strClientName = QString("DownLoadProcess_%1").arg(m_nClientIndex);
    ++m_nClientIndex;
    m_pProxyServer->createClientApp(m_strAppDir + "/" + kWorkerProgram, m_strClientName, QString(), QString(),
                                    QString());
}

void Download::doFinished()
{
    qDebug() << "doFinished:" << m_bytesTotal << m_bytesReceived;
    m_isFinished = true;
    m_timer.stop();
    sendQuit(m_strClientName);
    emit finished();
}
