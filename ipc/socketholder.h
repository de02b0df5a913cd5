#pragma once

#include <QHash>

class QWebSocket;

// The record of one accepted connection. Every record in the process is listed in `registry`
// under its socket, which is how a frame is traced back to a connection this layer accepted.
class SocketHolder
{
public:
    explicit SocketHolder(QWebSocket* socket);
    // Takes the socket out of the registry and schedules it for deletion.
    ~SocketHolder();
    SocketHolder(const SocketHolder&) = delete;
    SocketHolder& operator=(const SocketHolder&) = delete;

    QWebSocket* socket() const { return m_pSocket; }

    // GUI thread only, shared by every server of the process.
    static QHash<QWebSocket*, SocketHolder*> registry;

private:
    QWebSocket* m_pSocket;
};
