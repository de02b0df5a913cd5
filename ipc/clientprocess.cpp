#include "clientprocess.h"

ClientProcess::ClientProcess(QObject* parent) : QProcess(parent) {}

ClientProcess::~ClientProcess()
{
    if (state() == QProcess::NotRunning)
        return;
    kill();
    waitForFinished(reapTimeoutMs);
}
