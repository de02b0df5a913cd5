#include "clientprocess.h"

#include "platform.h"

ClientProcess::ClientProcess(QObject* parent) : QProcess(parent)
{
    // A client must not outlive its server, not even when the server is killed.
    connect(this, &QProcess::started, this, [this] { platform::endChildWithThisProcess(processId()); });
}

ClientProcess::~ClientProcess()
{
    if (state() == QProcess::NotRunning)
        return;
    kill();
    waitForFinished(reapTimeoutMs);
}
