#include "proxyclient.h"

#include "clientprocess.h"
#include "messageformat.h"
#include "processingmoduleproxy.h"

#include <QDebug>
#include <QNetworkRequest>

ProxyClient::ProxyClient(const QUrl& url, QString name, QObject* parent, QByteArray secret)
    : QObject(parent), m_webSocket(QString(), QWebSocketProtocol::Version13, nullptr), m_url(url),
      m_name(name), m_secret(secret)
{
    qDebug() << "ProxyClient" << m_url << m_name;
    connect(&m_webSocket, &QWebSocket::connected, this, &ProxyClient::onConnected, Qt::UniqueConnection);
    connect(&m_webSocket, &QWebSocket::disconnected, this, &ProxyClient::closed, Qt::UniqueConnection);
    connect(this, &ProxyClient::sRequest, this, &ProxyClient::onTextMessageSendRequest, Qt::UniqueConnection);
    connect(&m_webSocket, &QWebSocket::textMessageReceived, this, &ProxyClient::onTextMessageReceived,
            Qt::UniqueConnection);
    connect(this, &ProxyClient::sOpenWebSocket, this, &ProxyClient::onOpenWebSocket, Qt::UniqueConnection);
    emit sOpenWebSocket(m_url);
}

ProxyClient::~ProxyClient()
{
    // The socket goes with this object; its closing is no news to anyone listening to closed().
    m_webSocket.disconnect(this);
}

void ProxyClient::sendData(QVariantMap map)
{
    emit sRequest(mapToJsonText(map));
}

void ProxyClient::close()
{
    m_webSocket.close(QWebSocketProtocol::CloseCodeNormal);
}

QByteArray ProxyClient::ownSecret()
{
    return ClientProcess::ownSecret();
}

void ProxyClient::onOpenWebSocket(QUrl url)
{
    QNetworkRequest request(url);
    if (!m_secret.isEmpty())
        request.setRawHeader(ClientProcess::secretHeader, m_secret);
    m_webSocket.open(request);
    // A URL the socket cannot even try (empty, not ws://) fails on the spot and never reports
    // disconnected(); without this the owner would wait for a connection that cannot come. The
    // closing is queued so that receivers connected after the constructor hear of it.
    if (m_webSocket.state() == QAbstractSocket::UnconnectedState)
        QMetaObject::invokeMethod(this, &ProxyClient::closed, Qt::QueuedConnection);
}

void ProxyClient::onConnected()
{
    qDebug() << "ProxyClient::onConnected";
    // Small messages go out at once instead of waiting for the server to acknowledge the one
    // before (the last progress and "finishedDownFile" leave back to back). QWebSocket has no
    // option of its own for this; its TCP socket is its child.
    if (auto* transport = m_webSocket.findChild<QAbstractSocket*>())
        transport->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connected();
    m_webSocket.sendTextMessage(registrationText(m_name, 1));
}

void ProxyClient::onTextMessageReceived(QString message)
{
    if (message.isEmpty())
        return;
    const QVariantMap map = jsonTextToMap(message);
    const QVariant code = map.value(QStringLiteral("code"));
    if (map.contains(QStringLiteral("code")) && code == QVariant(QStringLiteral("CupInfo"))) {
        qDebug() << "CupInfo----------";
        return;
    }
    if (code.toString() == QLatin1String("register")) {
        const bool state = map.value(QStringLiteral("registerStateChange")).toBool();
        qDebug() << "ProxyClient::onTextMessageReceived registerStateChange----------" << state;
        ProcessingModuleProxy::instance()->setRegistered(state);
        return;
    }
    emit receivedDate(map);
}

void ProxyClient::onTextMessageSendRequest(QString message)
{
    m_webSocket.sendTextMessage(message);
}
