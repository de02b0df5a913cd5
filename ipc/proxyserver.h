#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QProcess;
class WebSocketServer;

// The server end of the messaging layer as the application sees it: starts client programs,
// greets them with "CupInfo" when they register, and exchanges message maps with them by name.
class ProxyServer : public QObject
{
    Q_OBJECT
public:
    ProxyServer(QString name, quint16 port, QObject* parent);
    // Ends the client programs still running; the listening server and its connections stay.
    ~ProxyServer() override;

    // Starts `program` with the client name, this server's URL and, when any is non-empty, the
    // three extra arguments. A program that fails to start is not reported. The program is given
    // a secret of its own (ClientProcess), and from now on only a connection presenting it may
    // register under clientName. Returns the secret: the identity of this one start, which stays
    // apart from earlier and later starts under the same name.
    QByteArray createClientApp(QString program, QString clientName, QString arg3 = {}, QString arg4 = {},
                               QString arg5 = {});
    // Lost without notice when no client is registered under `clientName`.
    void sendData(QString clientName, QVariantMap map);
    // Ends a client's connection from this side, as a host does when it wants the client gone.
    void closeClient(const QString& clientName);
    // The process of the latest start under clientName by createClientApp, while its
    // connection lasts.
    QProcess* clientProcess(const QString& clientName) const;
    // The secret of the connection registered under clientName: whose connection it is. Still
    // answers while the receivers of clientClosed run. Empty when no connection with a secret
    // is registered under that name.
    QByteArray clientSecret(const QString& clientName) const;
    // Takes registrations only from programs this server started (createClientApp); anyone else
    // stays unnamed and is sent nothing, not even the greeting.
    void acceptOnlyStartedClients();
    // Ends at once the program started with this secret, if it is still running (a program that
    // never registered cannot be told to quit).
    void endClient(const QByteArray& secret);
    int clientCount() const;
    // Connections that have not registered: at most this many are kept, and each only for this
    // long (WebSocketServer; 16 and 5 seconds unless set).
    void setMaxUnregistered(int count);
    void setRegistrationTimeout(int ms);
    // 0 when no port could be had.
    quint16 serverPort() const;

    // The latest server constructed under `name`, or null once that one is gone.
    static ProxyServer* server(const QString& name);

signals:
    // Emitted before the greeting goes out, so messages its receivers send arrive first.
    void clientConnected(QString strClientName);
    void clientClosed(QString strClientName);
    void receivedDate(QString clientName, QVariantMap vMap);

protected slots:
    virtual void dealrequest(QString clientName, QString context);
    void onClientClosed(QString strClientName);
    void onClientConnected(QString strClientName);

private:
    WebSocketServer* m_pServer;
    // Process objects by the secret of their start; the latest secret of each name.
    QHash<QByteArray, QProcess*> m_processes;
    QHash<QString, QByteArray> m_latestSecrets;
    QString m_name;
};
