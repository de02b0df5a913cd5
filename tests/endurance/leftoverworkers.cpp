#include "leftoverworkers.h"

#include "workerprocesses.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QByteArray environmentOf(qint64 pid)
{
    QFile file(QString("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether pid is ancestor or one of its descendants.
bool isOrDescendsFrom(qint64 pid, qint64 ancestor)
{
    // The chain ends at process 1 or at a process that vanished while it was read.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (pid == ancestor)
            return true;
        pid = parentPidOf(pid);
    }
    return false;
}

} // namespace

QList<qint64> leftoverWorkers(const QString& marker)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QByteArray markerBytes = marker.toLocal8Bit();
    QList<qint64> workers;
    for (const WorkerProcess& worker : runningWorkers(0)) {
        if (isOrDescendsFrom(worker.parentPid, self) || environmentOf(worker.pid).contains(markerBytes))
            workers << worker.pid;
    }
    return workers;
}
