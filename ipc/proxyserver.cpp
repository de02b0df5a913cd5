#include "proxyserver.h"

#include "clientprocess.h"
#include "messageformat.h"
#include "processingmoduleproxy.h"
#include "websocketserver.h"

#include <QDebug>

namespace {
QHash<QString, ProxyServer*>& serverTable()
{
    static QHash<QString, ProxyServer*> table;
    return table;
}
} // namespace

ProxyServer::ProxyServer(QString name, quint16 port, QObject* parent)
    : QObject(parent),
      // Never deleted: the listening socket and its connections are meant to outlive this object
      // and last until the process ends.
      m_pServer(new WebSocketServer(port, nullptr)), m_name(name)
{
    connect(m_pServer, &WebSocketServer::request, this, &ProxyServer::dealrequest, Qt::UniqueConnection);
    connect(m_pServer, &WebSocketServer::clientConnected, this, &ProxyServer::clientConnected,
            Qt::UniqueConnection);
    connect(m_pServer, &WebSocketServer::clientConnected, this, &ProxyServer::onClientConnected,
            Qt::UniqueConnection);
    connect(m_pServer, &WebSocketServer::clientClosed, this, &ProxyServer::onClientClosed,
            Qt::UniqueConnection);
    serverTable().insert(name, this);
}

ProxyServer::~ProxyServer()
{
    auto& table = serverTable();
    if (table.value(m_name) == this)
        table.remove(m_name);
}

void ProxyServer::createClientApp(QString program, QString clientName, QString arg3, QString arg4,
                                  QString arg5)
{
    qDebug() << "createClientApp:" << program;
    auto* process = new ClientProcess(this);
    m_processes.insert(clientName, process);
    const QString url = serverUrlForPort(m_pServer->serverPort());
    process->start(program, clientLaunchArguments(clientName, url, arg3, arg4, arg5), QIODevice::ReadWrite);
}

void ProxyServer::sendData(QString clientName, QVariantMap map)
{
    m_pServer->sendTextMessage(clientName, mapToJsonText(map));
}

void ProxyServer::closeClient(const QString& clientName)
{
    m_pServer->closeClient(clientName);
}

QProcess* ProxyServer::clientProcess(const QString& clientName) const
{
    return m_processes.value(clientName);
}

int ProxyServer::clientCount() const
{
    return m_pServer->clientCount();
}

quint16 ProxyServer::serverPort() const
{
    return m_pServer->serverPort();
}

ProxyServer* ProxyServer::server(const QString& name)
{
    return serverTable().value(name);
}

void ProxyServer::dealrequest(QString clientName, QString context)
{
    emit receivedDate(clientName, jsonTextToMap(context));
}

void ProxyServer::onClientClosed(QString strClientName)
{
    emit clientClosed(strClientName);
    QProcess* process = m_processes.value(strClientName);
    if (!process)
        return;
    qDebug() << "delete strClientName process";
    process->deleteLater();
    qDebug() << "~delete strClientName process";
    m_processes.remove(strClientName);
}

void ProxyServer::onClientConnected(QString strClientName)
{
    QVariantMap greeting = ProcessingModuleProxy::instance()->cupInfo();
    qDebug() << "onClientConnected-----" << greeting;
    greeting.insert(QStringLiteral("code"), QStringLiteral("CupInfo"));
    m_pServer->sendTextMessage(strClientName, mapToJsonText(greeting));
}
