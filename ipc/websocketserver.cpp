#include "websocketserver.h"

#include "clientprocess.h"
#include "messageformat.h"
#include "platform.h"
#include "socketholder.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace {
constexpr quint32 firstPortOutOfRange = 60000;
// What the log keeps of a text that anyone may have sent: its start and its length.
constexpr int loggedTextLength = 64;

QString loggedText(const QString& text)
{
    if (text.size() <= loggedTextLength)
        return text;
    return QString("%1... (%2 characters)").arg(text.left(loggedTextLength)).arg(text.size());
}
} // namespace

WebSocketServer::WebSocketServer(quint16 port, QObject* parent)
    : QObject(parent), m_pTcpServer(new QTcpServer(this)),
      m_pWebSocketServer(
          new QWebSocketServer(QStringLiteral("Proxy Server"), QWebSocketServer::NonSecureMode, this))
{
    m_registrationTimer.setSingleShot(true);
    // Never early: a connection is given its whole time.
    m_registrationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_registrationTimer, &QTimer::timeout, this, &WebSocketServer::closeLateConnections);
    connect(m_pWebSocketServer, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection,
            Qt::UniqueConnection);
    // On a resource error the listener pauses; left so, no later worker could ever connect.
    connect(m_pTcpServer, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qDebug() << "accepting a connection failed:" << error << m_pTcpServer->errorString();
        QTimer::singleShot(kAcceptRetryMs, m_pTcpServer, &QTcpServer::resumeAccepting);
    });
    // Clients are always sent to 127.0.0.1, so nothing is gained by listening anywhere else.
    for (quint32 p = port; p < firstPortOutOfRange; ++p) {
        if (m_pTcpServer->listen(QHostAddress::LocalHost, static_cast<quint16>(p))) {
            // Messages are small and often come two in a row; without this the second waits for
            // the peer's delayed acknowledgement of the first. The accepted connections inherit it.
            platform::setTcpNoDelay(m_pTcpServer->socketDescriptor());
            connect(m_pTcpServer, &QTcpServer::newConnection, this, &WebSocketServer::onTcpConnection,
                    Qt::UniqueConnection);
            break;
        }
    }
}

WebSocketServer::~WebSocketServer()
{
    m_registrationTimer.stop();
    m_pTcpServer->close();
    m_pWebSocketServer->close();
    // Connections still in their handshake are children of the listener and close with it.
    m_unregistered.clear();
    for (SocketHolder* holder : qAsConst(m_clients))
        disconnectSocket(holder->socket());
    qDeleteAll(m_clients);
    m_clients.clear();
    m_clientsByName.clear();
}

quint16 WebSocketServer::serverPort() const
{
    return m_pTcpServer->serverPort();
}

int WebSocketServer::clientCount() const
{
    return m_clientsByName.size();
}

void WebSocketServer::sendTextMessage(const QString& name, const QString& message)
{
    QWebSocket* socket = m_clientsByName.value(name);
    if (socket)
        socket->sendTextMessage(message);
}

void WebSocketServer::closeClient(const QString& name)
{
    if (QWebSocket* socket = m_clientsByName.value(name))
        socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void WebSocketServer::requireSecret(const QString& name, const QByteArray& secret)
{
    m_requiredSecrets.insert(name, secret);
}

QByteArray WebSocketServer::secretOf(const QString& name) const
{
    return m_presentedSecrets.value(m_clientsByName.value(name));
}

void WebSocketServer::setMaxUnregistered(int count)
{
    m_maxUnregistered = qMax(1, count);
}

void WebSocketServer::setRegistrationTimeout(int ms)
{
    m_registrationTimeoutMs = qMax(0, ms);
}

void WebSocketServer::onTcpConnection()
{
    while (QTcpSocket* socket = m_pTcpServer->nextPendingConnection()) {
        // The newcomer is kept and the longest waiting is dropped: a stranger who merely holds
        // connections open cannot keep a worker of ours from getting in.
        while (m_unregistered.size() >= m_maxUnregistered) {
            if (m_displaced++ == 0)
                qDebug() << "more than" << m_maxUnregistered
                         << "connections waiting to register: the longest waiting are closed";
            dropUnregistered(0);
        }
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forgetUnregistered(socket); });
        m_unregistered.append({socket, nullptr, QDeadlineTimer(m_registrationTimeoutMs)});
        m_pWebSocketServer->handleConnection(socket);
    }
    armRegistrationTimer();
}

void WebSocketServer::onNewConnection()
{
    while (QWebSocket* socket = m_pWebSocketServer->nextPendingConnection()) {
        // Until it registers a connection is anyone's: a frame larger than a registration text
        // is refused from its header, before any of it is read into memory.
        socket->setMaxAllowedIncomingFrameSize(kMaxUnregisteredMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxUnregisteredMessageBytes);
        // The WebSocket is made of a connection accepted above; the ends of the connection tell
        // which one (both ends are on this machine, and an open connection's ports are unique).
        auto it = std::find_if(m_unregistered.begin(), m_unregistered.end(), [socket](const Unregistered& u) {
            return !u.webSocket && u.tcp && u.tcp->peerPort() == socket->peerPort() &&
                   u.tcp->peerAddress() == socket->peerAddress();
        });
        if (it != m_unregistered.end()) {
            it->webSocket = socket;
        } else {
            m_unregistered.append({nullptr, socket, QDeadlineTimer(m_registrationTimeoutMs)});
            armRegistrationTimer();
        }
        const QByteArray secret = socket->request().rawHeader(ClientProcess::secretHeader);
        if (!secret.isEmpty())
            m_presentedSecrets.insert(socket, secret);
        connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketServer::processTextMessage,
                Qt::UniqueConnection);
        connect(socket, &QWebSocket::binaryMessageReceived, this, &WebSocketServer::processBinaryMessage,
                Qt::UniqueConnection);
        connect(socket, &QWebSocket::disconnected, this, &WebSocketServer::socketDisconnected,
                Qt::UniqueConnection);
        m_clients.append(new SocketHolder(socket));
    }
}

void WebSocketServer::processTextMessage(QString message)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket || !SocketHolder::registry.contains(socket))
        return;

    const QString name = nameOf(socket);
    if (!name.isEmpty()) {
        emit request(name, message);
        return;
    }

    QString newName;
    int flag = 0;
    if (!parseRegistrationText(message, &newName, &flag))
        return;
    // A name given to a program this server started belongs to that program alone: anyone else
    // claiming it learns nothing and displaces no one.
    const auto required = m_requiredSecrets.constFind(newName);
    const bool refused = required == m_requiredSecrets.cend()
                             ? m_onlyNamesWithSecrets
                             : m_presentedSecrets.value(socket) != required.value();
    if (refused) {
        qDebug() << "registration refused:" << loggedText(newName);
        return;
    }

    if (!newName.isEmpty()) {
        forgetUnregistered(socket);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    }
    QWebSocket* previous = m_clientsByName.value(newName);
    // The name moves before the older connection is closed: a socket may report disconnected()
    // from within close(), and that closing must not be reported, or disposed of, as the name's.
    m_clientsByName.insert(newName, socket);
    m_clientFlags.insert(newName, flag);
    if (previous && previous != socket)
        previous->close(QWebSocketProtocol::CloseCodeNormal, QString());
    emit clientConnected(newName);
}

void WebSocketServer::processBinaryMessage(QByteArray message)
{
    // Only text frames carry messages; a binary frame is dropped whoever sends it.
    Q_UNUSED(message)
}

void WebSocketServer::socketDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;

    emit clientClosed(nameOf(socket));

    SocketHolder* holder = nullptr;
    for (int i = 0; i < m_clients.size(); ++i) {
        if (m_clients.at(i)->socket() == socket) {
            holder = m_clients.takeAt(i);
            break;
        }
    }
    // A connection registered under the empty name and then under a real one is held under both.
    for (auto it = m_clientsByName.begin(); it != m_clientsByName.end();) {
        if (it.value() == socket)
            it = m_clientsByName.erase(it);
        else
            ++it;
    }
    m_presentedSecrets.remove(socket);
    forgetUnregistered(socket);
    disconnectSocket(socket);
    delete holder;
}

QString WebSocketServer::nameOf(QWebSocket* socket) const
{
    // A connection that took the empty name stays open to a real registration; once it has one,
    // that name is the one its frames belong to.
    for (auto it = m_clientsByName.cbegin(); it != m_clientsByName.cend(); ++it) {
        if (it.value() == socket && !it.key().isEmpty())
            return it.key();
    }
    return QString();
}

void WebSocketServer::disconnectSocket(QWebSocket* socket)
{
    disconnect(socket, &QWebSocket::textMessageReceived, this, &WebSocketServer::processTextMessage);
    disconnect(socket, &QWebSocket::binaryMessageReceived, this, &WebSocketServer::processBinaryMessage);
    disconnect(socket, &QWebSocket::disconnected, this, &WebSocketServer::socketDisconnected);
}

void WebSocketServer::forgetUnregistered(const QObject* socket)
{
    for (int i = 0; i < m_unregistered.size(); ++i) {
        const Unregistered& u = m_unregistered.at(i);
        if (u.tcp.data() == socket || u.webSocket == socket) {
            m_unregistered.removeAt(i);
            break;
        }
    }
    if (m_unregistered.isEmpty())
        noteFloodEnded();
}

void WebSocketServer::dropUnregistered(int index)
{
    // Out of the list first: closing reports the closing at once, and that comes back here.
    const Unregistered u = m_unregistered.takeAt(index);
    // Aborted, not closed: the descriptor is freed now, whether or not the peer reads.
    if (u.webSocket)
        u.webSocket->abort();
    else if (u.tcp)
        u.tcp->abort();
}

void WebSocketServer::closeLateConnections()
{
    for (int i = 0; i < m_unregistered.size();) {
        if (m_unregistered.at(i).deadline.hasExpired()) {
            qDebug() << "closing a connection that did not register within" << m_registrationTimeoutMs
                     << "ms";
            dropUnregistered(i);
        } else {
            ++i;
        }
    }
    if (m_unregistered.isEmpty())
        noteFloodEnded();
    armRegistrationTimer();
}

void WebSocketServer::armRegistrationTimer()
{
    if (m_unregistered.isEmpty()) {
        m_registrationTimer.stop();
        return;
    }
    qint64 next = m_unregistered.first().deadline.remainingTime();
    for (const Unregistered& u : qAsConst(m_unregistered))
        next = qMin(next, u.deadline.remainingTime());
    if (!m_registrationTimer.isActive() || m_registrationTimer.remainingTime() > next)
        m_registrationTimer.start(int(qMax<qint64>(0, next)));
}

void WebSocketServer::noteFloodEnded()
{
    if (m_displaced == 0)
        return;
    qDebug() << m_displaced << "connections were closed to make room before they registered";
    m_displaced = 0;
}
