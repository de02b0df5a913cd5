/*
 * Acts as the updater's host in a process of its own: a WebSocket server on localhost that keeps
 * one connection. The first text message that parses as a registration triggers sending every
 * configured message in order. After that, each text message is printed as a report line. Every
 * event is printed and flushed at once so the parent process can follow it line by line.
 */
#include "standinhost.h"

#include "messageformat.h"

#include <QWebSocket>

#include <cstdio>

StandInHost::StandInHost(const QList<QVariantMap>& messages, QObject* parent)
    : QObject(parent), m_server("stand-in host", QWebSocketServer::NonSecureMode), m_messages(messages)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &StandInHost::onNewConnection);
}

bool StandInHost::listen()
{
    // Port 0 lets the system choose a free port; serverPort() then gives the port it chose for the
    // printed address.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    print("listening " + serverUrlForPort(m_server.serverPort()));
    return true;
}

void StandInHost::closeConnection()
{
    // m_socket is a QPointer, so it becomes null if the socket is deleted; this call does nothing
    // before an updater connects or after its socket is gone.
    if (m_socket)
        m_socket->close();
}

void StandInHost::onNewConnection()
{
    QWebSocket* socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    // The socket is owned by the host, so both kept and rejected sockets are deleted with it.
    socket->setParent(this);
    // Only the first updater is served; any later connection is closed at once and gets no
    // messages.
    if (m_socket) {
        socket->close();
        return;
    }
    m_socket = socket;
    // A failure report then tells an updater that never came from one that never registered.
    print("connected");
    connect(socket, &QWebSocket::textMessageReceived, this, &StandInHost::onTextMessage);
    connect(socket, &QWebSocket::disconnected, this, [] { print("disconnected"); });
}

void StandInHost::onTextMessage(const QString& text)
{
    if (!m_registered) {
        QString name;
        int flag = 0;
        // Text that does not parse as a registration is ignored, and no line is printed for it.
        if (!parseRegistrationText(text, &name, &flag))
            return;
        m_registered = true;
        print("registered " + name);
        for (const QVariantMap& message : m_messages)
            m_socket->sendTextMessage(mapToJsonText(message));
        return;
    }
    print("report " + jsonTextToMap(text).value("code").toString());
}

void StandInHost::print(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Standard output to a pipe is fully buffered, so without the flush the parent would see lines
    // only when the buffer fills or the program exits.
    std::fflush(stdout);
}
