#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWebSocketServer>

class QWebSocket;

// The host application as the updater meets it, in a process of its own so that a test can kill
// it: a messaging server on 127.0.0.1 (port chosen by the system) that takes one updater's
// registration, sends it the messages it was given, and closes the connection when told to.
// Every event goes to standard output as one line:
//   listening ws://127.0.0.1:PORT
//   registered NAME
//   report CODE
//   disconnected
class StandInHost : public QObject
{
    Q_OBJECT
public:
    explicit StandInHost(const QList<QVariantMap>& messages, QObject* parent = nullptr);

    bool listen();
    // As the host closes its end when it quits: a normal WebSocket close.
    void closeConnection();

private:
    void onNewConnection();
    void onTextMessage(const QString& text);
    static void print(const QString& line);

    QWebSocketServer m_server;
    QPointer<QWebSocket> m_socket;
    QList<QVariantMap> m_messages;
    bool m_registered = false;
};
