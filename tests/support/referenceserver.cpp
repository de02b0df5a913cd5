#include "referenceserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

ReferenceServer::ReferenceServer(QObject* parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ReferenceServer::~ReferenceServer()
{
    stop();
}

QString ReferenceServer::programPath()
{
    return QCoreApplication::applicationDirPath() + "/update-server";
}

bool ReferenceServer::start(const QStringList& options)
{
    m_tls = options.contains("--tls-cert");
    // A test that crashes must not leave its server behind.
    m_process.start(programPath(), QStringList(options) << "--port"
                                                        << "0"
                                                        << "--exit-with-parent");
    if (!m_process.waitForStarted(5000))
        return false;

    static const QRegularExpression listening("^listening on ([0-9.]+):(\\d+)$");
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const int newline = m_pending.indexOf('\n');
        if (newline >= 0) {
            const QString first = QString::fromUtf8(m_pending.left(newline));
            m_pending.remove(0, newline + 1);
            const QRegularExpressionMatch match = listening.match(first);
            if (!match.hasMatch())
                return false;
            m_address = match.captured(1);
            m_port = match.captured(2).toInt();
            connect(&m_process, &QProcess::readyReadStandardOutput, this, &ReferenceServer::readOutput);
            readOutput();
            return true;
        }
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        m_pending += m_process.readAllStandardOutput();
    }
    return false;
}

bool ReferenceServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    readOutput();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString ReferenceServer::baseUrl() const
{
    return QString("%1://%2:%3").arg(m_tls ? "https" : "http", m_address).arg(m_port);
}

QString ReferenceServer::waitForRequest(const QRegularExpression& pattern, int timeoutMs)
{
    QString line = firstMatch(pattern);
    if (!line.isEmpty())
        return line;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection = connect(this, &ReferenceServer::requestLogged, &loop, [&](const QString& logged) {
        if (pattern.match(logged).hasMatch()) {
            line = logged;
            loop.quit();
        }
    });
    timer.start(timeoutMs);
    loop.exec();
    disconnect(connection);
    return line;
}

void ReferenceServer::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    int newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
        m_requests.append(line);
        emit requestLogged(line);
    }
}

QString ReferenceServer::firstMatch(const QRegularExpression& pattern) const
{
    for (const QString& line : m_requests) {
        if (pattern.match(line).hasMatch())
            return line;
    }
    return QString();
}
