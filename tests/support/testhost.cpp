/*
 * Runs a WebSocket server on the loopback interface that keeps one updater connection. The first
 * text message that parses as a registration sets the name, and every later message is recorded
 * for tests to query by code. A static set of live hosts lets noneConnected() check all hosts at
 * once. The wait methods run the event loop through QSignalSpy.
 */
#include "testhost.h"

#include "messageformat.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSet>
#include <QSignalSpy>
#include <QWebSocket>

namespace {
QSet<const TestHost*>& liveHosts()
{
    // Hosts add themselves in the constructor and remove themselves in the destructor, so the set
    // holds only live objects.
    static QSet<const TestHost*> hosts;
    return hosts;
}
} // namespace

TestHost::TestHost(QObject* parent) : QObject(parent), m_server("Test Host", QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &TestHost::onNewConnection);
    liveHosts().insert(this);
}

TestHost::~TestHost()
{
    liveHosts().remove(this);
}

bool TestHost::noneConnected()
{
    for (const TestHost* host : liveHosts()) {
        if (host->isConnected())
            return false;
    }
    return true;
}

bool TestHost::listen()
{
    // Port 0 lets the system choose a free port, which url() reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TestHost::url() const
{
    return serverUrlForPort(m_server.serverPort());
}

void TestHost::send(const QVariantMap& message)
{
    if (m_socket)
        m_socket->sendTextMessage(mapToJsonText(message));
}

void TestHost::closeConnection()
{
    if (m_socket)
        m_socket->close();
}

void TestHost::abortConnection()
{
    if (m_socket)
        m_socket->abort();
}

QStringList TestHost::codes() const
{
    QStringList result;
    for (const QVariantMap& message : m_messages)
        result << message.value("code").toString();
    return result;
}

int TestHost::count(const QString& code) const
{
    return codes().count(code);
}

bool TestHost::waitForRegistration(int timeoutMs)
{
    // An earlier registration returns at once, since the signal would not come again.
    if (!m_registeredName.isEmpty())
        return true;
    QSignalSpy spy(this, &TestHost::registered);
    return spy.wait(timeoutMs);
}

bool TestHost::waitForCode(const QString& code, int timeoutMs)
{
    QSignalSpy spy(this, &TestHost::messageReceived);
    QDeadlineTimer deadline(timeoutMs);
    while (count(code) == 0) {
        // The spy fires on any message, so the code is checked again after each one. The wait
        // gives up once the deadline passes, and each wait lasts at least 1 ms.
        if (deadline.hasExpired() || !spy.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
            return count(code) > 0;
    }
    return true;
}

void TestHost::onNewConnection()
{
    QWebSocket* socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    ++m_connections;
    // A second connection while one is held is counted, then closed at once.
    if (m_socket) {
        socket->close();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    m_socket = socket;
    connect(socket, &QWebSocket::textMessageReceived, this, &TestHost::onTextMessage);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (m_socket == socket)
            m_socket = nullptr;
        socket->deleteLater();
        emit disconnected();
    });
}

void TestHost::onTextMessage(const QString& text)
{
    // Until a name is registered, text that is not a registration is dropped, not recorded. The
    // queued messages go out before registered() is emitted.
    if (m_registeredName.isEmpty()) {
        QString name;
        int flag = 0;
        if (parseRegistrationText(text, &name, &flag)) {
            m_registeredName = name;
            for (const QVariantMap& message : qAsConst(m_onRegistration))
                send(message);
            emit registered(name);
        }
        return;
    }
    const QVariantMap message = jsonTextToMap(text);
    m_messages << message;
    emit messageReceived(message);
}
