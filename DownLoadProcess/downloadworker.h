#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include "filefetcher.h"

class ProxyClient;

// The worker's side of the download hand-off: registers with the updater under its client
// name, fetches what "startDownFile" asks for and reports back. It ends the program on "quit"
// and when the connection to the updater closes, so that no worker outlives the updater.
class DownloadWorker : public QObject
{
    Q_OBJECT
public:
    // How long the updater may take to accept the connection before the worker gives up.
    static constexpr int kConnectTimeoutMs = 15000;

    DownloadWorker(const QString& clientName, const QUrl& serverUrl, QObject* parent = nullptr);

private:
    void onMessage(const QVariantMap& map);
    void onProgress(qint64 bytesReceived, qint64 bytesTotal);
    void giveUp(const QString& reason, bool permanent);
    void send(const QString& code, const QVariantMap& members = {});
    void end(int exitCode, const char* why);

    FileFetcher m_fetcher;
    ProxyClient* m_pClient; // child of this object
    QTimer m_connectTimer;
};
