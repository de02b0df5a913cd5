#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWebSocketServer>

class QWebSocket;

// Plays the host application for the updater under test: a messaging server on 127.0.0.1 with a
// port chosen at run time, which takes the updater's registration, sends it messages and records
// every report it sends back. It serves one updater connection at a time.
class TestHost : public QObject
{
    Q_OBJECT
public:
    explicit TestHost(QObject* parent = nullptr);
    ~TestHost() override;

    bool listen();
    // "ws://127.0.0.1:PORT", the second argument of the updater's command line.
    QString url() const;

    // Messages sent, in order, the moment the updater has registered: no event loop of the test
    // has to run between the registration and the host's first words.
    void sendOnRegistration(const QList<QVariantMap>& messages) { m_onRegistration = messages; }
    void send(const QVariantMap& message);
    // Ends the updater's connection as the host does when it closes: a WebSocket close.
    void closeConnection();
    // Drops the connection without a word, as the system does for a host that is killed or
    // crashes: the updater only ever sees its host through this connection.
    void abortConnection();

    bool isConnected() const { return m_socket != nullptr; }
    // True when no test host of the process has an updater connected: whatever an updater sent
    // before it closed its connection has been read.
    static bool noneConnected();
    // Connections the host has taken so far: a failure report then tells an updater that never
    // came from one that never registered.
    int connections() const { return m_connections; }
    QString registeredName() const { return m_registeredName; }
    QList<QVariantMap> messages() const { return m_messages; }
    QStringList codes() const;
    int count(const QString& code) const;

    // Keep the event loop running until an updater has registered, or until a report with this
    // code has come; false when the time is up.
    bool waitForRegistration(int timeoutMs);
    bool waitForCode(const QString& code, int timeoutMs);

signals:
    void registered(const QString& name);
    void messageReceived(const QVariantMap& message);
    void disconnected();

private:
    void onNewConnection();
    void onTextMessage(const QString& text);

    QWebSocketServer m_server;
    QWebSocket* m_socket = nullptr;
    int m_connections = 0;
    QString m_registeredName;
    QList<QVariantMap> m_onRegistration;
    QList<QVariantMap> m_messages;
};
