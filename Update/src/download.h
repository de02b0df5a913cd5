#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

class ProxyServer;

// Has the package fetched by the download worker program and supervises it: a worker that
// stalls, dies or gives up is replaced by one that resumes from the partial file.
class Download : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStallIntervalMs = 25000;
    static constexpr int kRestartDelayMs = 250;

    // The parent is not used: the owner keeps the object for the rest of the run.
    Download(QString url, QString savePath, QObject* parent = nullptr);
    ~Download() override;

    void start();
    void stop();

    // For tests: shorter supervision times, another folder to start the worker from, and a
    // look at the current worker and the server it registers with.
    void setStallInterval(int ms) { m_stallIntervalMs = ms; }
    void setRestartDelay(int ms) { m_restartDelayMs = ms; }
    void setAppDir(const QString& dir) { m_strAppDir = dir; }
    QString clientName() const { return m_strClientName; }
    quint16 serverPort() const;

signals:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void finished();

private:
    void sendStartDownFile(const QString& name);
    void sendQuit(const QString& name);
    void onWorkerMessage(const QString& name, const QVariantMap& map);
    void onWorkerClosed(const QString& name);
    void checkStall();
    void restartDownload();
    void reDownload();
    void doFinished();
    // Progress counters and the stall watchdog start afresh for the worker about to start.
    void watchNewWorker();
    QString partialPath() const;

    QTimer m_timer;
    QString m_strAppDir;
    ProxyServer* m_pProxyServer; // child of this object
    QString m_strUrl;
    QString m_strSavePath;
    qint64 m_startPos = 0;
    bool m_isFinished = false;
    QString m_strClientName;
    int m_nClientIndex = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_lastBytesReceived = 0;
    bool m_isQuit = false;
    int m_stallIntervalMs = kStallIntervalMs;
    int m_restartDelayMs = kRestartDelayMs;
};
