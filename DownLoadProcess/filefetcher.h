#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// Fetches one package over HTTP into savePath + "_0", resuming at a byte offset with a Range
// request, and renames the partial file over savePath when it is complete. The partial file
// always holds exactly a prefix of the package, whatever the server does and wherever the
// process is stopped, so that the next attempt can resume from its size.
class FileFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProgressIntervalMs = 100;
    static constexpr qint64 kReadBufferSize = 1024 * 1024;
    // What the system may hold for us on the connection. Bytes waiting there are lost when the
    // worker is killed, and a slow disk lets the system grow it to many megabytes. The window it
    // leaves (1 to 1.5 MiB) bounds one connection at about 100 Mbit/s over a 100 ms round trip
    // and 400 Mbit/s over 25 ms.
    static constexpr int kSocketReceiveBufferSize = 1024 * 1024;

    explicit FileFetcher(QObject* parent = nullptr);
    ~FileFetcher() override;

    static QString partialPath(const QString& savePath) { return savePath + "_0"; }

    // Starts fetching; a fetch still running is abandoned first.
    void fetch(const QUrl& url, const QString& savePath, qint64 startPos);
    // Abandons the running fetch and leaves the partial file as it is. Emits nothing.
    void abort();
    bool isRunning() const { return m_reply != nullptr; }

signals:
    // Bytes of the whole file (resumed bytes included); bytesTotal is 0 while unknown. Sent at
    // most every kProgressIntervalMs, within kProgressIntervalMs of the last bytes written, and
    // once more when the file is complete.
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    void finished();
    // permanent: asking again cannot help (the server refuses the request with a 4xx answer other
    // than 416, or the file cannot be created, written or put in place, a full disk included).
    void failed(const QString& reason, bool permanent);

private:
    void sendGet();
    void sendHead();
    void onMetaDataChanged();
    void onReadyRead();
    void onGetFinished();
    void onHeadFinished();
    bool acceptResponse();
    void onRangeNotSatisfiable();
    bool startOver();
    bool truncateTo(qint64 size);
    bool drainReply();
    void complete();
    enum Failure
    {
        Transient,
        Permanent
    };
    void fail(const QString& reason, Failure kind = Transient);
    void releaseReply();
    void reportProgress(bool force);

    QNetworkAccessManager m_manager;
    // Owned: released with deleteLater once its signals are cut (releaseReply()).
    QNetworkReply* m_reply = nullptr;
    QFile m_file;
    QUrl m_url;
    QString m_savePath;
    qint64 m_written = 0;
    qint64 m_total = -1;
    qint64 m_responseStart = 0; // file size when the current response was accepted
    bool m_responseAccepted = false;
    bool m_startedOver = false;
    QByteArray m_buffer;
    QElapsedTimer m_progressClock;
    QTimer m_trailingReport;
};
