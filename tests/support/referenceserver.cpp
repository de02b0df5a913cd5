/*
 * Wraps the reference update server for tests, either as an UpdateServer on its own thread in this
 * process or as the update-server program in a child process. Both forms pass each request log
 * line to addLine, which keeps it in m_requests and emits requestLogged. waitForRequest searches
 * the kept lines and then watches that signal. Fault queuing, stall release and the hit and byte
 * counters reach the UpdateServer directly, so they need InProcess mode and a started server.
 */
#include "referenceserver.h"

#include "serveroptions.h"
#include "updateserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <QTest>

ReferenceServer::ReferenceServer(Mode mode, QObject* parent) : QObject(parent), m_mode(mode)
{
    // Standard error goes straight to the test output; standard output is kept for parsing the
    // listening line and the request log.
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
    // TLS is inferred from the options only to choose https in baseUrl().
    m_tls = options.contains("--tls-cert");
    return m_mode == Mode::InProcess ? startInProcess(options) : startChildProcess(options);
}

bool ReferenceServer::startInProcess(const QStringList& options)
{
    // The same command line as the program's, so that a case reads the same in both forms.
    const ServerOptions serverOptions =
        ServerOptions::fromArguments(QStringList{"update-server"} + options + QStringList{"--port", "0"});
    m_server = std::make_unique<UpdateServer>(serverOptions);
    // Lines come from the server's threads; they are taken in by this object's thread, as the
    // child process's output is.
    m_server->setOutput([this](const std::string& line) {
        // The text is copied into the queued call, so the line outlives the server thread's
        // string.
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(line)] { addLine(text); }, Qt::QueuedConnection);
    });
    // A negative port means binding failed; the server is dropped, so later calls see no server.
    m_port = m_server->bind();
    if (m_port < 0) {
        m_server.reset();
        return false;
    }
    m_address = QString::fromStdString(serverOptions.listenAddress);
    m_serving = std::thread([this] { m_server->run(); });
    // stop() only reaches a server whose accept loop already runs.
    return QTest::qWaitFor([this] { return m_server->isRunning() || m_server->hasFinished(); }, 5000) &&
           m_server->isRunning();
}

bool ReferenceServer::startChildProcess(const QStringList& options)
{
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
            // From here on, output arrives through the signal; calling readOutput now handles the
            // lines already read after the first one.
            connect(&m_process, &QProcess::readyReadStandardOutput, this, &ReferenceServer::readOutput);
            readOutput();
            return true;
        }
        // The wait gets at least 1 ms, never a zero or negative timeout.
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        m_pending += m_process.readAllStandardOutput();
    }
    return false;
}

bool ReferenceServer::stop()
{
    if (m_mode == Mode::InProcess) {
        if (!m_server)
            return true;
        m_server->stop();
        if (m_serving.joinable())
            m_serving.join();
        // Lines of the last requests are still on their way to this thread.
        QCoreApplication::sendPostedEvents(this);
        return m_server->hasFinished();
    }
    // A server that has already ended is not signalled; only how it exited is reported.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    // A child that ignores SIGTERM for 10 s is killed, and that counts as an unclean end.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    // Collects the last log lines the child wrote before it exited.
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
    // The kept lines were searched above, so the spy only has to catch new ones; seen makes sure
    // each new line is tested once across waits.
    QSignalSpy logged(this, &ReferenceServer::requestLogged);
    QDeadlineTimer deadline(timeoutMs);
    int seen = 0;
    // The loop ends when a wait times out with no new line, or once the deadline has passed.
    while (logged.wait(int(qMax<qint64>(1, deadline.remainingTime())))) {
        for (; seen < logged.count(); ++seen) {
            const QString candidate = logged.at(seen).at(0).toString();
            if (pattern.match(candidate).hasMatch())
                return candidate;
        }
        if (deadline.hasExpired())
            break;
    }
    return QString();
}

void ReferenceServer::queueFault(const QString& path, const ServerFault& fault, int times)
{
    // Only the in-process UpdateServer takes faults; in ChildProcess mode there is none, and the
    // getters below return 0 or an empty list.
    Q_ASSERT(m_server);
    for (int i = 0; i < times; ++i)
        m_server->queueFault(path.toStdString(), fault);
}

void ReferenceServer::releaseStalls()
{
    Q_ASSERT(m_server);
    m_server->releaseStalls();
}

QList<ReferenceServer::Hit> ReferenceServer::hits() const
{
    QList<Hit> result;
    if (!m_server)
        return result;
    for (const UpdateServer::Hit& hit : m_server->hits())
        result << Hit{QString::fromStdString(hit.method), QString::fromStdString(hit.path),
                      QString::fromStdString(hit.range), hit.status, hit.clientPort};
    return result;
}

QStringList ReferenceServer::ranges(const QString& path) const
{
    QStringList result;
    for (const Hit& hit : hits()) {
        if (hit.method == "GET" && hit.path == path)
            result << hit.range;
    }
    return result;
}

int ReferenceServer::stalledNow() const
{
    return m_server ? m_server->stalledNow() : 0;
}

int ReferenceServer::requests(const QString& path) const
{
    return m_server ? int(m_server->requestsFor(path.toStdString())) : 0;
}

qint64 ReferenceServer::bodyBytesSent() const
{
    return m_server ? m_server->bodyBytesSent() : 0;
}

int ReferenceServer::bodiesCutByClient() const
{
    return m_server ? int(m_server->bodiesCutByClient()) : 0;
}

void ReferenceServer::readOutput()
{
    // An incomplete trailing line stays in m_pending until its newline arrives.
    m_pending += m_process.readAllStandardOutput();
    int newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
        addLine(line);
    }
}

void ReferenceServer::addLine(const QString& line)
{
    // The line is stored before the signal, so a slot that reads requestLines() already sees it.
    m_requests.append(line);
    emit requestLogged(line);
}

QString ReferenceServer::firstMatch(const QRegularExpression& pattern) const
{
    for (const QString& line : m_requests) {
        if (pattern.match(line).hasMatch())
            return line;
    }
    return QString();
}
