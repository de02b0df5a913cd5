/*
 * Accepts each loopback connection and answers at once with chunked headers and a first chunk. A
 * timer owned by the socket then writes another chunk every 20 ms. The server counts both
 * connections and closes made by the client.
 */
#include "tricklingserver.h"

#include <QTcpSocket>

TricklingServer::TricklingServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TricklingServer::onNewConnection);
}

bool TricklingServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QString TricklingServer::url() const
{
    return QString("http://127.0.0.1:%1/update").arg(m_server.serverPort());
}

void TricklingServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        // The request itself does not matter: the answer starts at once and never ends.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
            "1\r\n{\r\n");
        auto* pace = new QTimer(socket);
        // The chunk size 10 is hexadecimal: the quoted string is 16 bytes. The timer is the
        // socket's child, so writing stops when the socket is deleted.
        connect(pace, &QTimer::timeout, socket, [socket] { socket->write("10\r\n\"xxxxxxxxxxxxxx\"\r\n"); });
        pace->start(20);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closedByClient;
            socket->deleteLater();
        });
    }
}
