#include "updaterrun.h"

#include "eventwait.h"
#include "filetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

QString lastLines(const QString& text, int count)
{
    const QStringList lines = text.split('\n');
    return lines.mid(qMax(0, lines.size() - count)).join('\n');
}

QString procEntry(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
}

// Each thread's name, scheduler state and the kernel function it sleeps in: enough to tell a
// program that is busy from one that waits, without a debugger.
QString threadStates(qint64 pid)
{
    QStringList lines;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString stat = procEntry(tasks + "/" + tid + "/stat");
        const QString state = stat.mid(stat.lastIndexOf(')') + 2, 1);
        lines << QString("  %1 %2 %3 %4")
                     .arg(tid, procEntry(tasks + "/" + tid + "/comm"), state,
                          procEntry(tasks + "/" + tid + "/wchan"));
    }
    return lines.join('\n');
}

// Helpers the program forked and that still run (a child stuck between its fork and its exec
// holds the parent's pipes open).
QString childProcesses(qint64 pid)
{
    QStringList lines;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString stat = procEntry("/proc/" + entry + "/stat");
        const QStringList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            lines << QString("  %1 %2 %3 %4")
                         .arg(entry, procEntry("/proc/" + entry + "/comm"), fields.at(0),
                              procEntry("/proc/" + entry + "/wchan"));
    }
    return lines.isEmpty() ? "  none" : lines.join('\n');
}

// The stacks of all threads of a program that still runs, when a debugger is at hand.
QString threadStacks(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable("gdb");
    if (gdb.isEmpty())
        return "(no gdb for the stacks)";
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {"-p", QString::number(pid), "-batch", "-nx", "-ex", "thread apply all bt 40"});
    if (!debugger.waitForFinished(60000)) {
        debugger.kill();
        debugger.waitForFinished(5000);
    }
    return QString::fromLocal8Bit(debugger.readAll());
}

} // namespace

UpdaterRun::UpdaterRun(QObject* parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this] { m_exitedAt = m_clock.elapsed(); });
}

UpdaterRun::~UpdaterRun()
{
    if (m_pid != 0 && QTest::currentTestFailed()) {
        // An end the event loop has not seen yet is taken in, so that a crash reads as one.
        m_process.waitForFinished(100);
        qWarning().noquote() << diagnosis();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString UpdaterRun::programPath()
{
    return QCoreApplication::applicationDirPath() + "/Update";
}

bool UpdaterRun::start(const QString& hostUrl, const QString& organization, const QString& application)
{
    // The log lands in "<generic cache>/Update/log/Update": the program's base name, "log", then
    // the program's own folder. A log left by an earlier run in the same folders must not answer
    // for this one.
    m_logDir = m_environment.value("XDG_CACHE_HOME",
                                   QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
               "/Update/log/Update";
    QDir(m_logDir).removeRecursively();
    m_stderrPath = m_environment.value("TMPDIR", QDir::tempPath()) + "/updater-stderr.txt";
    m_process.setStandardErrorFile(m_stderrPath);
    m_process.setProcessEnvironment(m_environment);
    m_clock.start();
    m_process.start(m_program, {"UpdateClient", hostUrl, "en", organization, application});
    if (!m_process.waitForStarted(10000))
        return false;
    // Kept: once the program has ended, QProcess no longer tells its id.
    m_pid = m_process.processId();
    return true;
}

QString UpdaterRun::logFilePath() const
{
    const QStringList files = QDir(m_logDir).entryList({"Update_Log_*"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : m_logDir + "/" + files.first();
}

QString UpdaterRun::log() const
{
    return textOfFile(logFilePath());
}

QString UpdaterRun::standardError() const
{
    QFile file(m_stderrPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString UpdaterRun::diagnosis() const
{
    QString report = QString("updater %1, started %2 ms ago: ").arg(m_pid).arg(elapsed());
    if (hasExited()) {
        report += QString("ended at %1 ms, %2 %3\n")
                      .arg(m_exitedAt)
                      .arg(exitStatus() == QProcess::NormalExit ? "exit code" : "killed by signal")
                      .arg(exitCode());
    } else {
        report += "still running; its threads:\n" + threadStates(m_pid) + "\nits child processes:\n" +
                  childProcesses(m_pid) + "\n" + threadStacks(m_pid) + "\n";
    }
    report += "-- the end of its log:\n" + lastLines(log(), 30) + "\n";
    report += "-- the end of its standard error:\n" + lastLines(standardError(), 60);
    return report;
}

bool UpdaterRun::waitForLog(const QString& fragment, int timeoutMs)
{
    // The log is a file another process writes: there is no signal to wait on, so it is read
    // often enough to catch a state that lasts a few hundred milliseconds.
    return pollUntil([this, &fragment] { return log().contains(fragment); }, timeoutMs, 5);
}

bool UpdaterRun::waitForExit(int timeoutMs)
{
    if (hasExited())
        return true;
    QSignalSpy finished(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    return finished.wait(timeoutMs) || hasExited();
}
