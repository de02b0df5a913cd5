#include "websocketserver.h"

#include "clientprocess.h"
#include "messageformat.h"
#include "platform.h"
#include "socketholder.h"

#include <QDebug>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
constexpr quint32 firstPortOutOfRange = 60000;
}

WebSocketServer::WebSocketServer(quint16 port, QObject* parent)
    : QObject(parent), m_pWebSocketServer(new QWebSocketServer(QStringLiteral("Proxy Server"),
                                                               QWebSocketServer::NonSecureMode, this))
{
    // Clients are always sent to 127.0.0.1, so nothing is gained by listening anywhere else.
    for (quint32 p = port; p < firstPortOutOfRange; ++p) {
        if (m_pWebSocketServer->listen(QHostAddress::LocalHost, static_cast<quint16>(p))) {
            // Messages are small and often come two in a row; without this the second waits for
            // the peer's delayed acknowledgement of the first. The accepted connections inherit it.
            platform::setTcpNoDelay(m_pWebSocketServer->nativeDescriptor());
            connect(m_pWebSocketServer, &QWebSocketServer::newConnection, this,
                    &WebSocketServer::onNewConnection, Qt::UniqueConnection);
            break;
        }
    }
}

WebSocketServer::~WebSocketServer()
{
    m_pWebSocketServer->close();
    for (SocketHolder* holder : qAsConst(m_clients))
        disconnectSocket(holder->socket());
    qDeleteAll(m_clients);
    m_clients.clear();
    m_clientsByName.clear();
}

quint16 WebSocketServer::serverPort() const
{
    return m_pWebSocketServer->serverPort();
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

void WebSocketServer::onNewConnection()
{
    while (QWebSocket* socket = m_pWebSocketServer->nextPendingConnection()) {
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
        qDebug() << "registration refused:" << newName;
        return;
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
