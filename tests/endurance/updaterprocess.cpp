/*
 * Runs the updater program as a child of the test and lets the test watch it through three
 * channels: its newest log file, a file that takes its standard error, and the moment it exits.
 * start() derives the log folder and the standard-error path from the environment it is given,
 * starts the clock and records the pid. The finished signal stamps m_exitedAt with that clock, and
 * hasExited(), waitForExit() and diagnosis() all read that stamp. When the test case has failed,
 * the destructor prints diagnosis() while the program may still run. diagnosis() reads /proc and
 * can attach gdb, and only after that is the program killed.
 */
#include "updaterprocess.h"

#include "eventwait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

// Keeps the last `count` lines, or all of them when there are fewer. For example, with 5 lines and
// a count of 30, qMax(0, -25) is 0, so all 5 are kept. A trailing newline counts as an empty last
// line.
QString lastLines(const QString& text, int count)
{
    const QStringList lines = text.split('\n');
    return lines.mid(qMax(0, lines.size() - count)).join('\n');
}

// A /proc entry can vanish while it is read, for example when a thread ends. An entry that cannot
// be opened gives an empty string, not an error, so the report goes on.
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
        // The state letter comes two characters after the last ')'. Searching from the end keeps a
        // command name that itself holds parentheses from shifting the field.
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
        // After the command name, field 0 is the state and field 1 is the parent pid. A folder in
        // /proc that is not a process gives an empty stat, which splits into one field and fails
        // the size check.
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
    // -nx skips any gdb start-up file so the output has a known form. Each thread's backtrace is
    // cut to 40 frames.
    debugger.start(gdb, {"-p", QString::number(pid), "-batch", "-nx", "-ex", "thread apply all bt 40"});
    // A hung attach is cut off after a minute so the failure report still comes out. readAll then
    // returns whatever gdb printed up to that point.
    if (!debugger.waitForFinished(60000)) {
        debugger.kill();
        debugger.waitForFinished(5000);
    }
    return QString::fromLocal8Bit(debugger.readAll());
}

} // namespace

UpdaterProcess::UpdaterProcess(QObject* parent) : QObject(parent)
{
    // Standard output is forwarded to the test's own output, while start() sends standard error to
    // a file of its own.
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // The end is stamped only when this signal is delivered, so hasExited() changes only while
    // events are processed.
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this] { m_exitedAt = m_clock.elapsed(); });
}

UpdaterProcess::~UpdaterProcess()
{
    // m_pid is set only after a successful start, so a program that never started gives no report.
    if (m_pid != 0 && QTest::currentTestFailed()) {
        // An end the event loop has not seen yet is taken in, so that a crash reads as one.
        m_process.waitForFinished(100);
        qWarning().noquote() << diagnosis();
    }
    // The kill comes after the report so that the thread states and stacks are taken from the
    // program as it was when the test failed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool UpdaterProcess::start(const QString& program, const QString& hostUrl,
                           const QProcessEnvironment& environment)
{
    // "<generic cache>/<program name>/log", then the program's own "Update" folder.
    m_logDir = environment.value("XDG_CACHE_HOME",
                                 QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
               "/Update/log/Update";
    // setStandardErrorFile truncates the file by default, so each start replaces what an earlier
    // run left there.
    m_stderrPath = environment.value("TMPDIR", QDir::tempPath()) + "/updater-stderr.txt";
    m_process.setStandardErrorFile(m_stderrPath);
    m_process.setProcessEnvironment(environment);
    // The clock starts before the launch, so elapsed() and exitedAt() include the program's
    // start-up time.
    m_clock.start();
    m_process.start(program, {"UpdateClient", hostUrl, "en", "Host Loss Tests", "Updater"});
    if (!m_process.waitForStarted(10000))
        return false;
    // On a failed start m_pid stays 0, which keeps the destructor from reporting on a program that
    // never ran.
    m_pid = m_process.processId();
    return true;
}

QString UpdaterProcess::log() const
{
    // QDir::Time sorts the newest file first, so when several runs left logs, the latest one is
    // read.
    const QStringList files = QDir(m_logDir).entryList({"Update_Log_*"}, QDir::Files, QDir::Time);
    if (files.isEmpty())
        return QString();
    QFile file(m_logDir + "/" + files.first());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString UpdaterProcess::standardError() const
{
    QFile file(m_stderrPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString UpdaterProcess::diagnosis() const
{
    QString report = QString("updater %1, started %2 ms ago: ").arg(m_pid).arg(elapsed());
    if (hasExited()) {
        report += QString("ended at %1 ms, %2 %3\n")
                      .arg(m_exitedAt)
                      .arg(exitStatus() == QProcess::NormalExit ? "exit code" : "killed by signal")
                      .arg(exitCode());
    } else {
        // The thread states, child processes and stacks are taken only for a program that still
        // runs; for one that ended, the exit status says more.
        report += "still running; its threads:\n" + threadStates(m_pid) + "\nits child processes:\n" +
                  childProcesses(m_pid) + "\n" + threadStacks(m_pid) + "\n";
    }
    report += "-- the end of its log:\n" + lastLines(log(), 30) + "\n";
    report += "-- the end of its standard error:\n" + lastLines(standardError(), 60);
    return report;
}

bool UpdaterProcess::waitForLog(const QString& fragment, int timeoutMs)
{
    // Each poll re-reads the whole newest log, so a fragment that was written before the wait
    // began also ends the wait at once.
    return pollUntil([this, &fragment] { return log().contains(fragment); }, timeoutMs, 5);
}

bool UpdaterProcess::waitForExit(int timeoutMs)
{
    return pollUntil([this] { return hasExited(); }, timeoutMs);
}
