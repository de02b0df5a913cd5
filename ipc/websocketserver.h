#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class SocketHolder;

// The listening end of a messaging server: accepts connections on the loopback address, binds
// each one to the name of its registration text and routes frame texts by name both ways.
//
// Any local process can connect, so connections that have not registered are held on a short
// leash: each costs this process a descriptor, and a flood of them must not leave the program
// without descriptors for its own files and threads. At most maxUnregistered() of them are kept
// (when another arrives, the one that has waited longest is closed), and each is closed once it
// has waited registrationTimeout() without registering. A registered client is never affected.
// Until it registers a connection may send no more than a registration text, and a registered
// one no message beyond kMaxMessageBytes: either ends the connection (close code 1009).
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
    // Our clients register the moment their connection opens, so a handful of waiting
    // connections is plenty: 16. Descriptors held by strangers stay far below any system's limit.
    static constexpr int kDefaultMaxUnregistered = 16;
    // From the connection being accepted to its registration text: 5 seconds. Our clients need a
    // few milliseconds, and well under a second on a machine that is very busy.
    static constexpr int kDefaultRegistrationTimeoutMs = 5000;
    // After the system refused to accept a connection for want of resources (descriptors,
    // memory), accepting is tried again after this pause instead of never.
    static constexpr int kAcceptRetryMs = 500;
    // Before it registers a connection may send its registration text and nothing more: a name
    // and a flag fit many times into 4 KiB. A larger frame is refused from its header, unread.
    static constexpr int kMaxUnregisteredMessageBytes = 4 * 1024;
    // Our messages are a few KiB at most; a registered client's larger ones, up to 16 MiB, are
    // still taken, anything beyond ends its connection.
    static constexpr int kMaxMessageBytes = 16 * 1024 * 1024;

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

    // At least 1; applies to connections accepted from now on (the ones waiting are trimmed when
    // the next one arrives).
    void setMaxUnregistered(int count);
    int maxUnregistered() const { return m_maxUnregistered; }
    // Applies to connections accepted from now on.
    void setRegistrationTimeout(int ms);
    int registrationTimeout() const { return m_registrationTimeoutMs; }
    // Open connections that have not registered (under a name other than the empty one) yet.
    int unregisteredCount() const { return m_unregistered.size(); }

signals:
    void clientConnected(QString strClientName);
    // The empty name when the connection never registered or a newer one has taken its name.
    void clientClosed(QString strClientName);
    void request(QString strClientName, QString context);

private slots:
    void onTcpConnection();
    void onNewConnection();
    void processTextMessage(QString message);
    void processBinaryMessage(QByteArray message);
    void socketDisconnected();

private:
    // A connection from its acceptance until it registers: its TCP socket and, once its opening
    // handshake is through, the WebSocket made of it.
    struct Unregistered
    {
        QPointer<QTcpSocket> tcp;
        QWebSocket* webSocket = nullptr;
        QDeadlineTimer deadline;
    };

    QString nameOf(QWebSocket* socket) const;
    void disconnectSocket(QWebSocket* socket);
    void forgetUnregistered(const QObject* socket);
    void dropUnregistered(int index);
    void closeLateConnections();
    void armRegistrationTimer();
    void noteFloodEnded();

    // Listens and accepts; the WebSocket server only takes each accepted connection through its
    // opening handshake.
    QTcpServer* m_pTcpServer;
    QWebSocketServer* m_pWebSocketServer;
    QList<SocketHolder*> m_clients;
    QHash<QString, QWebSocket*> m_clientsByName;
    QHash<QString, int> m_clientFlags;
    QHash<QWebSocket*, QByteArray> m_presentedSecrets;
    QHash<QString, QByteArray> m_requiredSecrets;
    bool m_onlyNamesWithSecrets = false;

    QList<Unregistered> m_unregistered; // oldest first
    QTimer m_registrationTimer;
    int m_maxUnregistered = kDefaultMaxUnregistered;
    int m_registrationTimeoutMs = kDefaultRegistrationTimeoutMs;
    // Connections closed for want of room since the waiting list was last empty.
    int m_displaced = 0;
};
