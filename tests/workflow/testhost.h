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

    void send(const QVariantMap& message);
    // Ends the updater's connection as the host does when it closes.
    void closeConnection();

    bool isConnected() const { return m_socket != nullptr; }
    QString registeredName() const { return m_registeredName; }
    QList<QVariantMap> messages() const { return m_messages; }
    QStringList codes() const;
    int count(const QString& code) const;

signals:
    void registered(const QString& name);
    void messageReceived(const QVariantMap& message);
    void disconnected();

private:
    void onNewConnection();
    void onTextMessage(const QString& text);

    QWebSocketServer m_server;
    QWebSocket* m_socket = nullptr;
    QString m_registeredName;
    QList<QVariantMap> m_messages;
};
