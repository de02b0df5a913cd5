#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>

// One run of the real updater program as the host starts it, as a child of the test so that its
// exit code and the moment it ends are seen. Its log file, written line by line, shows which state
// it is in. Its standard error goes to a file of its own; when the test case fails, what the
// program left behind (exit status, log and standard error tails, and where its threads wait if
// it still runs) is printed before the case's folders go.
class UpdaterProcess : public QObject
{
    Q_OBJECT
public:
    explicit UpdaterProcess(QObject* parent = nullptr);
    // Reports on the program if the current test case failed, then kills it if it still runs.
    ~UpdaterProcess() override;

    // `program` with the command line the host gives it; `environment` is the test's own with
    // the display settings the dialogs need.
    bool start(const QString& program, const QString& hostUrl, const QProcessEnvironment& environment);
    qint64 processId() const { return m_pid; }
    // Milliseconds since start().
    qint64 elapsed() const { return m_clock.elapsed(); }

    // The log so far; empty before the program has made its file.
    QString log() const;
    bool waitForLog(const QString& fragment, int timeoutMs);

    bool waitForExit(int timeoutMs);
    bool hasExited() const { return m_exitedAt >= 0; }
    // When the program ended, in milliseconds since start(), or -1.
    qint64 exitedAt() const { return m_exitedAt; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

    // What the program has written to its standard error so far.
    QString standardError() const;
    // Its state for a failure report: exit status or its threads' wait points, and the tails of
    // its log and standard error.
    QString diagnosis() const;

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QString m_logDir;
    QString m_stderrPath;
    qint64 m_pid = 0;
    qint64 m_exitedAt = -1;
};
