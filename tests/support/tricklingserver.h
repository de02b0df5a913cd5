#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

// An update server on 127.0.0.1, run by this thread's event loop, that answers every request with
// a 200 whose body never ends: a few bytes every 20 ms. It notices at once when the client closes
// the connection, which a server writing from a thread of its own does not.
class TricklingServer : public QObject
{
    Q_OBJECT
public:
    explicit TricklingServer(QObject* parent = nullptr);

    bool listen();
    QString url() const;
    int connections() const { return m_connections; }
    int closedByClient() const { return m_closedByClient; }

private:
    void onNewConnection();

    QTcpServer m_server;
    int m_connections = 0;
    int m_closedByClient = 0;
};
