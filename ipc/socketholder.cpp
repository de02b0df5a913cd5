/*
 * Adds the socket to the registry on construction; destruction removes it and schedules the
 * socket's deletion.
 */
#include "socketholder.h"

#include <QWebSocket>

QHash<QWebSocket*, SocketHolder*> SocketHolder::registry;

SocketHolder::SocketHolder(QWebSocket* socket) : m_pSocket(socket)
{
    registry.insert(socket, this);
}

SocketHolder::~SocketHolder()
{
    registry.remove(m_pSocket);
    m_pSocket->deleteLater();
}
