#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>

// One run of the real updater program (`Update` beside the tests) as the host starts it, with
// the test's HOME/XDG/TMPDIR. Its log file is where a case sees what it does on screen.
class UpdaterRun : public QObject
{
    Q_OBJECT
public:
    explicit UpdaterRun(QObject* parent = nullptr);
    ~UpdaterRun() override;

    bool start(const QString& hostUrl, const QString& clientName = "UpdateClient");
    // Milliseconds since start().
    qint64 elapsed() const { return m_clock.elapsed(); }

    // The run's log so far.
    QString log() const;
    // Keeps the event loop running until the log holds fragment; false when the time is up.
    bool waitForLog(const QString& fragment, int timeoutMs);
    // Keeps the event loop running until the program ends; false when the time is up.
    bool waitForExit(int timeoutMs);
    bool hasExited() const { return m_exited; }
    // When the program ended, in milliseconds since start().
    qint64 exitedAt() const { return m_exitedAt; }
    int exitCode() const { return m_process.exitCode(); }
    qint64 processId() const { return m_process.processId(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

    static QString programPath();

private:
    QString logFilePath() const;

    QProcess m_process;
    QElapsedTimer m_clock;
    bool m_exited = false;
    qint64 m_exitedAt = -1;
    QString m_logDir;
};
