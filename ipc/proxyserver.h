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
    // three extra arguments. A program that fails to start is not reported.
    void createClientApp(QString program, QString clientName, QString arg3 = {}, QString arg4 = {},
                         QString arg5 = {});
    // Lost without notice when no client is registered under `clientName`.
    void sendData(QString clientName, QVariantMap map);
    // Ends a client's connection from this side, as a host does when it wants the client gone.
    void closeClient(const QString& clientName);
    // The process started for clientName by createClientApp, while its connection lasts.
    QProcess* clientProcess(const QString& clientName) const;
    int clientCount() const;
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
    QHash<QString, QProcess*> m_processes;
    QString m_name;
};
