#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// One run of the real updater program as the host starts it, as a child of the test so that its
// exit code and the moment it ends are seen. Its log file, written line by line, shows which state
// it is in and what it does on screen. Its standard error goes to a file of its own; when the test
// case fails, what the program left behind (exit status, log and standard error tails, and where
// its threads wait if it still runs) is printed before the case's folders go.
class UpdaterRun : public QObject
{
    Q_OBJECT
public:
    explicit UpdaterRun(QObject* parent = nullptr);
    // Reports on the program if the current test case failed, then kills it if it still runs.
    ~UpdaterRun() override;

    // Runs this program instead of the `Update` beside the tests (a copy in a folder laid out as
    // installed, for instance).
    void setProgram(const QString& program) { m_program = program; }
    // The program's environment; the test's own by default. Its XDG_CACHE_HOME tells where the
    // log is written.
    void setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    // Starts the program with the command line the host gives it; organization and application
    // name the settings it keeps between runs.
    bool start(const QString& hostUrl, const QString& organization, const QString& application);
    qint64 processId() const { return m_pid; }
    // Milliseconds since start().
    qint64 elapsed() const { return m_clock.elapsed(); }

    // The run's log so far; empty before the program has made its file.
    QString log() const;
    // Keeps the event loop running until the log holds fragment; false when the time is up.
    bool waitForLog(const QString& fragment, int timeoutMs);
    // Keeps the event loop running until the program ends; false when the time is up.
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

    // The updater built beside the tests.
    static QString programPath();

private:
    QString logFilePath() const;

    QProcess m_process;
    QString m_program = programPath();
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QElapsedTimer m_clock;
    QString m_logDir;
    QString m_stderrPath;
    qint64 m_pid = 0;
    qint64 m_exitedAt = -1;
};
