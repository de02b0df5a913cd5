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
//
// The disk is not the server's to fill: when the length the server announces (or the size the
// package is expected to have) does not fit in the free space, the fetch fails for good before a
// byte is written, and a fetch that fails for good because the file could not be written, or
// because the server sends another package than the one expected, deletes the partial file.
class FileFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProgressIntervalMs = 100;
    static constexpr qint64 kReadBufferSize = 1024 * 1024;

    explicit FileFetcher(QObject* parent = nullptr);
    ~FileFetcher() override;

    static constexpr qint64 kUnknownSize = -1;

    static QString partialPath(const QString& savePath) { return savePath + "_0"; }

    // Starts fetching; a fetch still running is abandoned first. With an expected size, no more
    // than that many bytes are ever written, a server that announces another total or sends more
    // fails the fetch for good, and progress shows it as the total when the server sends none.
    void fetch(const QUrl& url, const QString& savePath, qint64 startPos, qint64 expectedSize = kUnknownSize);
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
    // than 416, or the file cannot be created, written or put in place, a full disk included, or
    // the package does not fit in the free space, or it is not the size expected).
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
    // Checks that the file, once `total` bytes long, fits on its disk; fails for good if not.
    bool hasRoomFor(qint64 total);
    // Checks a total that the server announces against the expected size; fails for good if it
    // differs.
    bool isExpectedTotal(qint64 total);
    bool drainReply();
    void complete();
    enum Failure
    {
        Transient,
        Permanent,
        // For good, and the partial file goes: it holds disk space and can never be completed.
        PermanentDeleteFile,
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
    qint64 m_expectedSize = kUnknownSize;
    // Where the current response's bytes must end (its range, its length); -1 when unknown.
    qint64 m_responseEnd = -1;
    qint64 m_responseStart = 0; // file size when the current response was accepted
    bool m_responseAccepted = false;
    bool m_startedOver = false;
    QByteArray m_buffer;
    QElapsedTimer m_progressClock;
    QTimer m_trailingReport;
};
