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

QByteArray ProxyServer::createClientApp(QString program, QString clientName, QString arg3, QString arg4,
                                        QString arg5)
{
    qDebug() << "createClientApp:" << program;
    auto* process = new ClientProcess(this);
    const QByteArray secret = process->secret();
    m_processes.insert(secret, process);
    m_latestSecrets.insert(clientName, secret);
    m_pServer->requireSecret(clientName, secret);
    const QString url = serverUrlForPort(m_pServer->serverPort());
    process->start(program, clientLaunchArguments(clientName, url, arg3, arg4, arg5), QIODevice::ReadWrite);
    return secret;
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
    return m_processes.value(m_latestSecrets.value(clientName));
}

QByteArray ProxyServer::clientSecret(const QString& clientName) const
{
    return m_pServer->secretOf(clientName);
}

void ProxyServer::acceptOnlyStartedClients()
{
    m_pServer->setOnlyNamesWithSecrets(true);
}

void ProxyServer::endClient(const QByteArray& secret)
{
    // The object stays a child of this server, as after any other end of its program.
    if (QProcess* process = m_processes.value(secret))
        process->kill();
}

int ProxyServer::clientCount() const
{
    return m_pServer->clientCount();
}

void ProxyServer::setMaxUnregistered(int count)
{
    m_pServer->setMaxUnregistered(count);
}

void ProxyServer::setRegistrationTimeout(int ms)
{
    m_pServer->setRegistrationTimeout(ms);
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
    // Disposed of by whose connection closed, not by its name: a program started again under the
    // same name must not be ended by the closing of its predecessor. A connection that presented
    // no secret is matched by name as before (the latest start under it).
    QByteArray secret = m_pServer->secretOf(strClientName);
    if (secret.isEmpty())
        secret = m_latestSecrets.value(strClientName);
    emit clientClosed(strClientName);
    QProcess* process = m_processes.value(secret);
    if (!process)
        return;
    qDebug() << "delete strClientName process";
    process->deleteLater();
    qDebug() << "~delete strClientName process";
    m_processes.remove(secret);
    if (m_latestSecrets.value(strClientName) == secret)
        m_latestSecrets.remove(strClientName);
}

void ProxyServer::onClientConnected(QString strClientName)
{
    QVariantMap greeting = ProcessingModuleProxy::instance()->cupInfo();
    qDebug() << "onClientConnected-----" << greeting;
    greeting.insert(QStringLiteral("code"), QStringLiteral("CupInfo"));
    m_pServer->sendTextMessage(strClientName, mapToJsonText(greeting));
}
