/*
 * Finds processes by reading the Linux /proc tree directly. readStat takes a process's state
 * letter and parent pid from its stat file, and the public functions build on it to list workers,
 * find one by its first argument, tell whether a pid still runs, and find a parent. Every reader
 * treats a process whose files cannot be opened or parsed as absent, so a process that ends during
 * a scan is skipped rather than failing the call.
 */
#include "workerprocesses.h"

#include <QDir>
#include <QFile>

namespace {
// Filled in only when the stat line parses; callers check valid before they trust state or
// parentPid, which otherwise keep these defaults.
struct ProcStat
{
    bool valid = false;
    char state = '?';
    qint64 parentPid = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and parentheses, so the
// fields are read after the last ')'.
ProcStat readStat(qint64 pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    ProcStat stat;
    if (!file.open(QIODevice::ReadOnly))
        return stat;
    const QByteArray text = file.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return stat;
    // Skips ") " to land on the state letter: for "12 (a b) S 1 ..." the fields start "S", "1", so
    // field 0 is the state and field 1 the parent pid.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return stat;
    stat.valid = true;
    stat.state = fields.at(0).at(0);
    stat.parentPid = fields.at(1).toLongLong();
    return stat;
}
} // namespace

QList<WorkerProcess> runningWorkers(qint64 parentPid)
{
    QList<WorkerProcess> workers;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        // cmdline separates arguments with NUL bytes, so args.at(0) is the program path as it was
        // started, and matching only its end accepts any folder it ran from.
        if (args.isEmpty() || !args.at(0).endsWith("DownLoadProcess.exe"))
            continue;
        const ProcStat stat = readStat(pid);
        // Zombies are left out because an ended child stays listed until its parent reaps it.
        if (!stat.valid || stat.state == 'Z' || (parentPid != 0 && stat.parentPid != parentPid))
            continue;
        workers.append(
            {pid, stat.parentPid, args.size() > 1 ? QString::fromLocal8Bit(args.at(1)) : QString()});
    }
    return workers;
}

qint64 workerPid(qint64 parentPid, const QString& clientName)
{
    for (const WorkerProcess& worker : runningWorkers(parentPid)) {
        if (worker.clientName == clientName)
            return worker.pid;
    }
    return 0;
}

bool isProcessRunning(qint64 pid)
{
    const ProcStat stat = readStat(pid);
    return stat.valid && stat.state != 'Z';
}

qint64 parentPidOf(qint64 pid)
{
    const ProcStat stat = readStat(pid);
    return stat.valid ? stat.parentPid : 0;
}
