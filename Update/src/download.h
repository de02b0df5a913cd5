#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class ProxyServer;

// Has the package fetched by the download worker program and supervises it: a worker that
// stalls, dies or gives up is replaced by one that resumes from the partial file. Replacements
// that bring no new byte to the disk come after growing pauses and end, after a few, in
// failed(); so does a failure that no replacement could mend.
class Download : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStallIntervalMs = 25000;
    static constexpr int kRestartDelayMs = 250;
    // Pause before the first replacement after an attempt without a new byte; it doubles for each
    // further one (0.25, 0.5, 1, 2, 4 s).
    static constexpr int kFirstBackOffMs = 250;
    // Replacements in a row without a new byte before the download fails.
    static constexpr int kRetriesWithoutProgress = 5;
    // The slowest pace an address may keep, averaged over a whole stall interval after the
    // first, while a further address is known: an address that only drips bytes is never silent
    // long enough for the stall watchdog, and would otherwise keep the download for good. A link
    // slower than this could not bring a package of a few megabytes in an hour anyway.
    static constexpr qint64 kLowestBytesPerSecond = 1024;

    // The parent is not used: the owner keeps the object for the rest of the run.
    Download(QString url, QString savePath, QObject* parent = nullptr);
    ~Download() override;

    void start();
    void stop();
    // The package completed from the current address was refused: that address has failed like
    // one that cannot be reached. Fetches the package afresh from the next address and returns
    // true, or returns false when there is none.
    bool startFromNextAddress(const QString& why);

    // Further addresses of the same package, tried in order after the first one has failed for
    // good, used up its retries, or kept below kLowestBytesPerSecond for a whole stall interval;
    // the partial file carries over from one to the next.
    void setMirrors(const QStringList& mirrors);
    // The package's exact size in bytes, when the description gives one: every worker is told it
    // and then writes no byte past it, and gives up for good on a server that announces another
    // length. Nothing (the default) leaves the length to the server.
    void setExpectedSize(std::optional<qint64> size) { m_expectedSize = size; }

    // For tests: shorter supervision times, another folder to start the worker from, and a
    // look at the current worker and the server it registers with.
    void setStallInterval(int ms) { m_stallIntervalMs = ms; }
    void setLowestRate(qint64 bytesPerSecond) { m_lowestBytesPerSecond = bytesPerSecond; }
    void setRestartDelay(int ms) { m_restartDelayMs = ms; }
    void setAppDir(const QString& dir) { m_strAppDir = dir; }
    QString clientName() const { return m_strClientName; }
    // The secret the current worker presents; tests play a worker with it.
    QByteArray workerSecret() const { return m_workerSecret; }
    quint16 serverPort() const;

signals:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void finished();
    // The download has stopped for good; start() begins a fresh one. The reason is for the log.
    void failed(QString reason);

private:
    void sendStartDownFile(const QString& name);
    void sendQuit(const QString& name);
    void onWorkerMessage(const QString& name, const QVariantMap& map);
    void onWorkerClosed(const QString& name);
    void checkStall();
    // The bytes of the last whole stall interval came slower than the lowest rate.
    bool isTooSlow() const;
    // The current attempt is over: replace the worker, after a pause that grows while attempts
    // bring nothing, or fail when they have brought nothing too often or cannot bring anything.
    void restartDownload(const QString& why, bool permanent = false);
    void reDownload();
    void doFinished();
    void launchWorker();
    // Tells the current worker to end (or ends it, when it has not registered yet) and forgets
    // it, so that nothing it still sends or does counts.
    void retireWorker();
    bool isCurrentWorker(const QString& name) const;
    // Progress counters and the stall watchdog start afresh for the worker about to start.
    void watchNewWorker();
    QString partialPath() const;
    // Moves on to the next address, when there is one, after `why` ended the current one.
    bool tryNextAddress(const QString& why);
    QString currentUrl() const { return m_urls.value(m_urlIndex); }

    QTimer m_timer;
    QTimer m_restartTimer;
    QString m_strAppDir;
    ProxyServer* m_pProxyServer; // child of this object
    QString m_strUrl;
    // The download's address first, then the mirrors.
    QStringList m_urls;
    int m_urlIndex = 0;
    std::optional<qint64> m_expectedSize;
    QString m_strSavePath;
    qint64 m_startPos = 0;
    bool m_isFinished = false;
    QString m_strClientName;
    QByteArray m_workerSecret;
    int m_nClientIndex = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_lastBytesReceived = 0;
    bool m_isQuit = false;
    int m_attemptsWithoutProgress = 0;
    int m_stallIntervalMs = kStallIntervalMs;
    qint64 m_lowestBytesPerSecond = kLowestBytesPerSecond;
    int m_restartDelayMs = kRestartDelayMs;
};
