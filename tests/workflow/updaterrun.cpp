/*
 * Runs the updater program found beside the test binary as a child process and keeps track of when
 * it ends. Its output goes straight to the test's own console, so what a case inspects is the log
 * file the program writes. start() empties the log folder, then starts the clock and the process;
 * log() reads the newest file in that folder. waitForLog and waitForExit both poll, so they only
 * see log lines or the end of the run while the event loop keeps running.
 */
#include "updaterrun.h"

#include "eventwait.h"
#include "workflowscenario.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

UpdaterRun::UpdaterRun(QObject* parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The flag and the time are set only when the finished signal is delivered, so hasExited()
    // turns true only after events have been processed.
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        m_exited = true;
        m_exitedAt = m_clock.elapsed();
    });
}

UpdaterRun::~UpdaterRun()
{
    // A program still running when the object is destroyed is killed, and the destructor waits up
    // to five seconds for it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString UpdaterRun::programPath()
{
    return QCoreApplication::applicationDirPath() + "/Update";
}

bool UpdaterRun::start(const QString& hostUrl, const QString& clientName)
{
    // The log lands in "<generic cache>/Update/log/Update" (the program's base name, then "log").
    m_logDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Update/log/Update";
    // Removing earlier logs means logFilePath() can only find a file written by this run.
    QDir(m_logDir).removeRecursively();
    m_clock.start();
    m_process.start(programPath(), {clientName, hostUrl, "en", testOrganization, testApplication});
    return m_process.waitForStarted(10000);
}

QString UpdaterRun::logFilePath() const
{
    // QDir::Time sorts the newest file first. The list is empty until the program writes its first
    // log line, and log() then returns an empty string.
    const QStringList files = QDir(m_logDir).entryList({"Update_Log_*"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : m_logDir + "/" + files.first();
}

QString UpdaterRun::log() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool UpdaterRun::waitForLog(const QString& fragment, int timeoutMs)
{
    // The whole file is read again on every 20 ms poll.
    return pollUntil([&] { return log().contains(fragment); }, timeoutMs, 20);
}

bool UpdaterRun::waitForExit(int timeoutMs)
{
    return pollUntil([this] { return m_exited; }, timeoutMs, 20);
}
