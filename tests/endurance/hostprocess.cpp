#include "hostprocess.h"

#include "eventwait.h"
#include "messageformat.h"

#include <QCoreApplication>

HostProcess::HostProcess(QObject* parent) : QObject(parent)
{
    // The host's standard error goes straight to the test's own; only its standard output is split
    // into lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &HostProcess::readOutput);
}

HostProcess::~HostProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString HostProcess::programPath()
{
    return QCoreApplication::applicationDirPath() + "/hostloss_host";
}

bool HostProcess::start(const QList<QVariantMap>& messages)
{
    QStringList arguments;
    for (const QVariantMap& message : messages)
        arguments << mapToJsonText(message);
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // The wait also ends if the host exits; m_url is then still empty, so start returns false
    // without waiting the full 5 seconds.
    const bool listening = pollUntil(
        [this] {
            for (const QString& line : qAsConst(m_lines)) {
                if (line.startsWith("listening "))
                    m_url = line.mid(int(qstrlen("listening ")));
            }
            return !m_url.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        5000, 5);
    return listening && !m_url.isEmpty();
}

bool HostProcess::waitForLine(const QString& line, int timeoutMs)
{
    return pollUntil([this, &line] { return hasLine(line); }, timeoutMs, 5);
}

void HostProcess::closeConnection()
{
    // The host acts only on whole lines, so the newline is needed for "close" to take effect.
    m_process.write("close\n");
    m_process.waitForBytesWritten(1000);
}

void HostProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void HostProcess::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    int newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
    }
}
