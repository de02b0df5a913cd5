#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;
class QWebSocketServer;
class SocketHolder;

// The listening end of a messaging server: accepts connections on the loopback address, binds
// each one to the name of its registration text and routes frame texts by name both ways.
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
    // Listens on the first free port from `port` up to 59999; stays closed when there is none.
    WebSocketServer(quint16 port, QObject* parent);
    ~WebSocketServer() override;

    // 0 when the server is not listening.
    quint16 serverPort() const;
    // Registered names, not open connections.
    int clientCount() const;
    // Dropped without notice when no connection is registered under `name`.
    void sendTextMessage(const QString& name, const QString& message);
    // Closes the connection registered under name normally (code 1000); its closing is then
    // reported as for any other connection. Nothing happens for an unknown name.
    void closeClient(const QString& name);

    // From now on a registration under `name` is taken only from a connection that presented
    // `secret` in its handshake; any other is ignored and its connection stays unnamed, told
    // nothing. A later call for the same name replaces the secret.
    void requireSecret(const QString& name, const QByteArray& secret);
    // With `only` true, a name for which no secret is required cannot be registered at all.
    void setOnlyNamesWithSecrets(bool only) { m_onlyNamesWithSecrets = only; }
    // The secret presented by the connection registered under `name`; empty when there is none.
    QByteArray secretOf(const QString& name) const;

signals:
    void clientConnected(QString strClientName);
    // The empty name when the connection never registered or a newer one has taken its name.
    void clientClosed(QString strClientName);
    void request(QString strClientName, QString context);

private slots:
    void onNewConnection();
    void processTextMessage(QString message);
    void processBinaryMessage(QByteArray message);
    void socketDisconnected();

private:
    QString nameOf(QWebSocket* socket) const;
    void disconnectSocket(QWebSocket* socket);

    QWebSocketServer* m_pWebSocketServer;
    QList<SocketHolder*> m_clients;
    QHash<QString, QWebSocket*> m_clientsByName;
    QHash<QString, int> m_clientFlags;
    QHash<QWebSocket*, QByteArray> m_presentedSecrets;
    QHash<QString, QByteArray> m_requiredSecrets;
    bool m_onlyNamesWithSecrets = false;
};
