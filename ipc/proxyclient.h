#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWebSocket>

// The client end of the messaging layer: connects to one server URL, registers under one name and
// exchanges message maps with that server. The greeting ("CupInfo") and the registration state
// ("register") are taken out here; everything else reaches the application through receivedDate.
// It never reconnects: after closed() a new connection needs a new object.
class ProxyClient : public QObject
{
    Q_OBJECT
public:
    // The secret is shown in the connection's handshake; by default the one this program was
    // started with (ClientProcess), so that its server can tell it from anyone taking its name.
    ProxyClient(const QUrl& url, QString name, QObject* parent, QByteArray secret = ownSecret());
    ~ProxyClient() override;

    // Lost without notice while the connection is not open; there is no queue.
    void sendData(QVariantMap map);
    // Ends the connection with a normal close frame; closed() follows once the server answers.
    void close();

signals:
    void receivedDate(QVariantMap vMap);
    void closed();
    // Emitted before the registration text goes out.
    void connected();
    void sOpenWebSocket(QUrl url);
    void sRequest(QString message);

private slots:
    void onOpenWebSocket(QUrl url);
    void onConnected();
    void onTextMessageReceived(QString message);
    void onTextMessageSendRequest(QString message);

private:
    static QByteArray ownSecret();

    QWebSocket m_webSocket;
    QUrl m_url;
    QString m_name;
    QByteArray m_secret;
};
