#include "leftoverworkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

namespace {

struct ProcessEntry
{
    qint64 pid = 0;
    qint64 parentPid = 0;
    bool isWorker = false;
    bool isZombie = false;
};

QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QString("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "pid (comm) state ppid ...": comm may hold blanks and parentheses, so the fields are read after
// the last ')'.
bool readEntry(qint64 pid, ProcessEntry* entry)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    entry->pid = pid;
    entry->isZombie = fields.at(0).at(0) == 'Z';
    entry->parentPid = fields.at(1).toLongLong();
    const QByteArray program = readProcFile(pid, "cmdline").split('\0').value(0);
    entry->isWorker = program.endsWith("DownLoadProcess.exe");
    return true;
}

QList<ProcessEntry> processTable()
{
    QList<ProcessEntry> table;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        ProcessEntry entry;
        if (isPid && readEntry(pid, &entry))
            table << entry;
    }
    return table;
}

bool descendsFrom(const QList<ProcessEntry>& table, qint64 pid, qint64 ancestor)
{
    QHash<qint64, qint64> parents;
    for (const ProcessEntry& entry : table)
        parents.insert(entry.pid, entry.parentPid);
    // The chain ends at process 1 or at an entry that vanished while the table was read.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        pid = parents.value(pid, 0);
        if (pid == ancestor)
            return true;
    }
    return false;
}

} // namespace

QList<qint64> leftoverWorkers(const QString& marker)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QByteArray markerBytes = marker.toLocal8Bit();
    const QList<ProcessEntry> table = processTable();
    QList<qint64> workers;
    for (const ProcessEntry& entry : table) {
        if (!entry.isWorker || entry.isZombie)
            continue;
        if (descendsFrom(table, entry.pid, self) || readProcFile(entry.pid, "environ").contains(markerBytes))
            workers << entry.pid;
    }
    return workers;
}

QList<qint64> workersOf(qint64 parentPid)
{
    QList<qint64> workers;
    for (const ProcessEntry& entry : processTable()) {
        if (entry.isWorker && !entry.isZombie && entry.parentPid == parentPid)
            workers << entry.pid;
    }
    return workers;
}
