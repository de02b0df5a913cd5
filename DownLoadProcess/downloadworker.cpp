/*
 * Connects the updater and the file fetcher. Messages from the updater are dispatched on their
 * "code" member, and a start request hands its address, save path and resume offset to the
 * fetcher. The fetcher's progress, completion and failure go back to the updater as coded messages
 * through send(). A single-shot timer ends the program with code 1 if no connection is made in
 * time, while "quit" or a closed connection ends it with 0 after end() abandons the fetch.
 */
#include "downloadworker.h"

#include "proxyclient.h"
#include "startrequest.h"

#include <QCoreApplication>
#include <QDebug>

DownloadWorker::DownloadWorker(const QString& clientName, const QUrl& serverUrl, QObject* parent)
    : QObject(parent), m_pClient(nullptr)
{
    connect(&m_fetcher, &FileFetcher::progress, this, &DownloadWorker::onProgress);
    connect(&m_fetcher, &FileFetcher::finished, this, [this] { send("finishedDownFile"); });
    connect(&m_fetcher, &FileFetcher::failed, this, &DownloadWorker::giveUp);

    // The timer is armed before the client exists, so the time-out covers the whole connection
    // attempt; only the connected signal stops it.
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] { end(1, "no connection to the updater"); });
    m_connectTimer.start(kConnectTimeoutMs);

    m_pClient = new ProxyClient(serverUrl, clientName, this);
    connect(m_pClient, &ProxyClient::connected, &m_connectTimer, &QTimer::stop);
    connect(m_pClient, &ProxyClient::receivedDate, this, &DownloadWorker::onMessage);
    connect(m_pClient, &ProxyClient::closed, this, [this] { end(0, "connection to the updater closed"); });
}

void DownloadWorker::onMessage(const QVariantMap& map)
{
    const QString code = map.value("code").toString();
    if (code == StartRequest::code) {
        QString why;
        const std::optional<StartRequest> request = StartRequest::fromMessage(map, &why);
        if (!request) {
            qDebug().noquote() << "startDownFile refused:" << why;
            // A refused request is reported as permanent, since the same message would be refused
            // again.
            giveUp(why, true);
            return;
        }
        qDebug() << "startDownFile:" << request->url.toString() << "into" << request->savePath << "from byte"
                 << request->startPos << "expected size"
                 << request->expectedSize.value_or(FileFetcher::kUnknownSize);
        m_fetcher.fetch(request->url, request->savePath, request->startPos,
                        request->expectedSize.value_or(FileFetcher::kUnknownSize));
    } else if (code == "quit") {
        end(0, "quit");
    }
}

void DownloadWorker::giveUp(const QString& reason, bool permanent)
{
    // The updater replaces a worker that gives up; "permanent" tells it that a replacement would
    // meet the same failure. An updater that does not know these members ignores them.
    send("reDownFile", {{"reason", reason}, {"permanent", permanent}});
}

void DownloadWorker::onProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // Both counts go out as unsigned 64-bit values; bytesTotal is 0 while the fetcher does not
    // know the total.
    send("downloadProgress", {{"bytesReceived", QVariant::fromValue<quint64>(quint64(bytesReceived))},
                              {"bytesTotal", QVariant::fromValue<quint64>(quint64(bytesTotal))}});
}

void DownloadWorker::send(const QString& code, const QVariantMap& members)
{
    // Progress may arrive every 100 ms and stays out of the log; every other code is logged.
    if (code != "downloadProgress")
        qDebug().noquote() << code;
    QVariantMap map = members;
    // The code is inserted last, so it overwrites any "code" member passed in members.
    map.insert("code", code);
    m_pClient->sendData(map);
}

void DownloadWorker::end(int exitCode, const char* why)
{
    qDebug() << "ending:" << why;
    // The fetch is abandoned before the event loop stops, and the partial file stays on disk so a
    // later attempt can resume from its size.
    m_fetcher.abort();
    QCoreApplication::exit(exitCode);
}
