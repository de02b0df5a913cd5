#include "clientprocess.h"

#include "platform.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

ClientProcess::ClientProcess(QObject* parent)
    : QProcess(parent), m_parentPid(QCoreApplication::applicationPid())
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_secret = QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(secretVariable), QString::fromLatin1(m_secret));
    setProcessEnvironment(environment);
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

QByteArray ClientProcess::ownSecret()
{
    return qgetenv(secretVariable);
}

void ClientProcess::setupChildProcess()
{
    // Runs in the child between fork and exec. The parent-death signal is asked for here rather
    // than in the program, so that no moment passes in which the child could miss it; and should
    // this process have ended before the request took hold, the child is an orphan already and
    // ends at once.
    platform::endWithParent();
#ifdef Q_OS_UNIX
    if (::getppid() != m_parentPid)
        ::_exit(127);
#endif
}
