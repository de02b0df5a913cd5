#pragma once

#include <QList>
#include <QString>

// The download workers in the process table, read from /proc.
struct WorkerProcess
{
    qint64 pid = 0;
    qint64 parentPid = 0;
    QString clientName; // the worker's first argument
};

// Running (not zombie) DownLoadProcess.exe processes whose parent is parentPid, or every one
// when parentPid is 0.
QList<WorkerProcess> runningWorkers(qint64 parentPid);
// The pid of the running worker registered as clientName among the children of parentPid, or 0.
qint64 workerPid(qint64 parentPid, const QString& clientName);
// The process exists and is not a zombie.
bool isProcessRunning(qint64 pid);
// The parent of the process, or 0 when it is gone.
qint64 parentPidOf(qint64 pid);
