/*
 * Drives ProxyClient against two kinds of server in the same process: HostPeer, a bare WebSocket
 * server that records the client's text frames, and a real ProxyServer. The tests check that the
 * registration text is the first frame and that TCP no-delay is set. They also check what is
 * delivered through receivedDate and what goes to the ProcessingModuleProxy singleton instead, and
 * that closed is emitted exactly once. Because both ends share one event loop, every wait uses
 * QTRY_ or QSignalSpy::wait to keep it turning. LogCapture is installed once in initTestCase so
 * that later tests can count log lines.
 */
#include "logcapture.h"
#include "messageformat.h"
#include "processingmoduleproxy.h"
#include "proxyclient.h"
#include "proxyserver.h"
#include "socketlookup.h"
#include "testenv.h"
#include "testsockets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>

namespace {

// Plays the host: a bare WebSocket server that records every frame its one client sends.
class HostPeer
{
public:
    HostPeer() : server(QStringLiteral("host"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port; url() reads it back.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            // Only the latest connection is kept; each test connects a single client.
            socket = server.nextPendingConnection();
            // The recording lambda's context is the server, so recording stops once the server is
            // destroyed.
            QObject::connect(socket, &QWebSocket::textMessageReceived, &server,
                             [this](const QString& text) { frames << text; });
        });
    }
    QUrl url() const { return QUrl(serverUrlForPort(server.serverPort())); }

    QWebSocketServer server;
    // A QPointer, so tests can wait for it to become non-null and it turns null if the socket goes
    // away.
    QPointer<QWebSocket> socket;
    QStringList frames;
};

} // namespace

class TstProxyClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void moduleProxyIsMadeAtTheFirstRegisterMessage();
    void registersAsItsFirstFrame();
    void connectionSendsWithoutDelay();
    void messageSentFromConnectedGoesBeforeTheRegistration();
    void messagesBeforeOpeningAreLost();
    void incomingFrames_data();
    void incomingFrames();
    void binaryAndLargeFrames();
    void roundTripThroughAProxyServerKeepsOrder();
    void closedOnceWhenTheServerGoesAway_data();
    void closedOnceWhenTheServerGoesAway();
    void closedWhenNothingListens_data();
    void closedWhenNothingListens();
    void destroyingTheClientIsNoClosing();

private:
    TestEnvironment m_env;
};

void TstProxyClient::initTestCase()
{
    LogCapture::install();
}

void TstProxyClient::moduleProxyIsMadeAtTheFirstRegisterMessage()
{
    // The log line written when the module proxy is created; counting it shows the proxy is made
    // once.
    const QString line = "ProcessingModuleProxy m_Workspaces:";
    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    QTRY_VERIFY(host.socket);
    host.socket->sendTextMessage(mapToJsonText({{"code", "CupInfo"}}));
    host.socket->sendTextMessage(mapToJsonText({{"code", "hello"}}));
    QSignalSpy received(&client, &ProxyClient::receivedDate);
    // The CupInfo greeting is never delivered, so the delivery of "hello" shows that both earlier
    // frames were handled before counting.
    QVERIFY(received.wait(5000));
    QCOMPARE(LogCapture::count(line), 0);

    host.socket->sendTextMessage(mapToJsonText({{"code", "register"}, {"registerStateChange", true}}));
    // The first register message creates the proxy; the second still logs a state change but
    // creates nothing new.
    QTRY_COMPARE(LogCapture::count(line), 1);
    host.socket->sendTextMessage(mapToJsonText({{"code", "register"}, {"registerStateChange", true}}));
    QTRY_COMPARE(LogCapture::count("registerStateChange----------"), 2);
    QCOMPARE(LogCapture::count(line), 1);
    // The singleton keeps this state for the rest of the tests in this process.
    QVERIFY(ProcessingModuleProxy::instance()->isRegistered());
}

void TstProxyClient::registersAsItsFirstFrame()
{
    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    QSignalSpy connected(&client, &ProxyClient::connected);
    // The registration text, with the default flag 1, is the first and only frame.
    QTRY_COMPARE(host.frames, QStringList{"worker|1"});
    QCOMPARE(connected.size(), 1);
    QVERIFY(LogCapture::lines().contains("ProxyClient::onConnected"));
}

// The worker's last progress and "finishedDownFile" leave back to back; the second must not wait
// for the server's delayed acknowledgement of the first.
void TstProxyClient::connectionSendsWithoutDelay()
{
    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    QTRY_VERIFY(host.socket && !host.frames.isEmpty());
    // Finds the client's end of the connection from its two ports; the no-delay option must be set
    // on it.
    const int fd = findTcpConnection(host.socket->peerPort(), host.server.serverPort());
    QVERIFY(fd >= 0);
    QCOMPARE(tcpNoDelayOf(fd), 1);
}

void TstProxyClient::messageSentFromConnectedGoesBeforeTheRegistration()
{
    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    // A message sent from the connected slot goes out before the registration text, so connected
    // is emitted before the client registers.
    connect(&client, &ProxyClient::connected, this, [&] { client.sendData({{"code", "early"}}); });
    QTRY_COMPARE(host.frames.size(), 2);
    QCOMPARE(host.frames.at(0), mapToJsonText({{"code", "early"}}));
    QCOMPARE(host.frames.at(1), QStringLiteral("worker|1"));

    // A real server takes the early message for a failed registration and then registers worker.
    ProxyServer server("early", 0, nullptr);
    // clientConnected for "worker" comes from the registration frame, even though the early frame
    // came first.
    QSignalSpy registered(&server, &ProxyServer::clientConnected);
    QSignalSpy received(&server, &ProxyServer::receivedDate);
    ProxyClient second(QUrl(serverUrlForPort(server.serverPort())), "worker", nullptr);
    connect(&second, &ProxyClient::connected, this, [&] { second.sendData({{"code", "early"}}); });
    QVERIFY(registered.wait(5000));
    QCOMPARE(registered.at(0).at(0).toString(), QStringLiteral("worker"));
    second.sendData({{"code", "late"}});
    QVERIFY(received.wait(5000));
    // Exactly one delivery, "late": the early frame did not come out as receivedDate.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(1).toMap().value("code").toString(), QStringLiteral("late"));
}

void TstProxyClient::messagesBeforeOpeningAreLost()
{
    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    // Sent before the socket opened; it is dropped, not queued, as the frames checked below show.
    client.sendData({{"code", "too early"}});
    QSignalSpy connected(&client, &ProxyClient::connected);
    QVERIFY(connected.wait(5000));
    client.sendData({{"code", "in time"}});
    QTRY_COMPARE(host.frames.size(), 2);
    QCOMPARE(host.frames, (QStringList{"worker|1", mapToJsonText({{"code", "in time"}})}));
}

void TstProxyClient::incomingFrames_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QVariantList>("delivered");
    QTest::addColumn<QVariantList>("registerStates");

    const QVariantMap progress{{"code", "setUpdate"}, {"version", "2.1.0"}, {"isCheck", true}};
    QTest::newRow("ordinary message")
        << QStringList{mapToJsonText(progress)} << QVariantList{progress} << QVariantList{};
    QTest::newRow("compact message read like the indented one")
        << QStringList{QString::fromUtf8(
               QJsonDocument(QJsonObject::fromVariantMap(progress)).toJson(QJsonDocument::Compact))}
        << QVariantList{progress} << QVariantList{};
    // A CupInfo greeting is consumed whatever other members it has; the match is case-sensitive,
    // so "cupinfo" further down is delivered.
    QTest::newRow("greeting") << QStringList{"{\"code\":\"CupInfo\"}"} << QVariantList{} << QVariantList{};
    QTest::newRow("greeting with further members")
        << QStringList{"{\"code\":\"CupInfo\",\"product\":\"x\",\"n\":[1,2]}"} << QVariantList{}
        << QVariantList{};
    // Register messages are not delivered; each sends its registerStateChange value to the
    // singleton, and a missing member reads as false.
    QTest::newRow("register true twice")
        << QStringList{"{\"code\":\"register\",\"registerStateChange\":true}",
                       "{\"code\":\"register\",\"registerStateChange\":true}"}
        << QVariantList{} << QVariantList{true, true};
    QTest::newRow("register without a state reads false")
        << QStringList{"{\"code\":\"register\",\"registerStateChange\":true}", "{\"code\":\"register\"}"}
        << QVariantList{} << QVariantList{true, false};
    // Text that is not a single object is delivered as an empty map, whereas an empty frame is
    // ignored entirely.
    QTest::newRow("not JSON: an empty map")
        << QStringList{"<html>"} << QVariantList{QVariantMap()} << QVariantList{};
    QTest::newRow("JSON array: an empty map")
        << QStringList{"[{\"code\":\"CupInfo\"}]"} << QVariantList{QVariantMap()} << QVariantList{};
    QTest::newRow("empty frame: ignored") << QStringList{""} << QVariantList{} << QVariantList{};
    QTest::newRow("code that only looks like a greeting")
        << QStringList{"{\"code\":\"cupinfo\"}"} << QVariantList{QVariantMap{{"code", "cupinfo"}}}
        << QVariantList{};
}

void TstProxyClient::incomingFrames()
{
    QFETCH(QStringList, frames);
    QFETCH(QVariantList, delivered);
    QFETCH(QVariantList, registerStates);

    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    QSignalSpy received(&client, &ProxyClient::receivedDate);
    QSignalSpy states(ProcessingModuleProxy::instance(), &ProcessingModuleProxy::registerStateChange);
    // Waiting for the registration frame also ensures that host.socket is set before sending.
    QTRY_COMPARE(host.frames.size(), 1);

    for (const QString& frame : qAsConst(frames))
        host.socket->sendTextMessage(frame);
    // Frames are handled in order: once the marker is in, everything before it has been dealt with.
    const QVariantMap marker{{"code", "marker"}};
    host.socket->sendTextMessage(mapToJsonText(marker));
    // Because the marker arrives last, every frame before it has already been handled.
    QTRY_VERIFY(!received.isEmpty() && received.last().at(0).toMap() == marker);

    QVariantList seen;
    // Stops one short so that the marker itself is left out.
    for (int i = 0; i < received.size() - 1; ++i)
        seen << received.at(i).at(0);
    QCOMPARE(seen, delivered);
    QVariantList seenStates;
    for (const auto& args : qAsConst(states))
        seenStates << args.at(0);
    QCOMPARE(seenStates, registerStates);
    // isRegistered follows the last state sent.
    if (!registerStates.isEmpty())
        QCOMPARE(ProcessingModuleProxy::instance()->isRegistered(), registerStates.last().toBool());
}

void TstProxyClient::binaryAndLargeFrames()
{
    HostPeer host;
    ProxyClient client(host.url(), "worker", nullptr);
    QSignalSpy received(&client, &ProxyClient::receivedDate);
    QTRY_COMPARE(host.frames.size(), 1);

    // The binary frame is not delivered: the single delivery checked below is the 6 MiB text
    // message, received whole.
    host.socket->sendBinaryMessage(mapToJsonText({{"code", "binary"}}).toUtf8());
    const QVariantMap big{{"code", "big"}, {"data", QString(6 * 1024 * 1024, QLatin1Char('z'))}};
    host.socket->sendTextMessage(mapToJsonText(big));
    QVERIFY(received.wait(20000));
    QCOMPARE(received.size(), 1);
    QVERIFY(received.at(0).at(0).toMap() == big);
}

void TstProxyClient::roundTripThroughAProxyServerKeepsOrder()
{
    ProxyServer server("roundtrip", 0, nullptr);
    QSignalSpy registered(&server, &ProxyServer::clientConnected);
    QSignalSpy atServer(&server, &ProxyServer::receivedDate);
    ProxyClient client(QUrl(serverUrlForPort(server.serverPort())), "worker", nullptr);
    QSignalSpy atClient(&client, &ProxyClient::receivedDate);
    // Waiting for registration first, so the server knows the name "worker" before any data is
    // sent.
    QVERIFY(registered.wait(5000));

    client.sendData({{"code", "first"}});
    client.sendData({{"code", "second"}});
    QTRY_COMPARE(atServer.size(), 2);
    QCOMPARE(atServer.at(0).at(1).toMap().value("code").toString(), QStringLiteral("first"));
    QCOMPARE(atServer.at(1).at(1).toMap().value("code").toString(), QStringLiteral("second"));

    const QVariantMap reply{{"code", "startDownFile"}, {"url", "http://127.0.0.1/p.exe"}, {"offset", 12.0}};
    server.sendData("worker", reply);
    QVERIFY(atClient.wait(5000));
    // The greeting went first and was kept from the application.
    QCOMPARE(atClient.size(), 1);
    QCOMPARE(atClient.at(0).at(0).toMap(), reply);
}

void TstProxyClient::closedOnceWhenTheServerGoesAway_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("server closes the connection") << "close";
    QTest::newRow("connection dropped") << "abort";
    QTest::newRow("server object destroyed") << "destroy";
    QTest::newRow("another client takes the name") << "displace";
}

void TstProxyClient::closedOnceWhenTheServerGoesAway()
{
    QFETCH(QString, how);

    auto host = std::make_unique<HostPeer>();
    ProxyServer server("displacing", 0, nullptr);
    // Only the displacement case needs the real server; the other cases use the HostPeer.
    const QUrl url = how == "displace" ? QUrl(serverUrlForPort(server.serverPort())) : host->url();
    QSignalSpy registered(&server, &ProxyServer::clientConnected);
    ProxyClient client(url, "worker", nullptr);
    QSignalSpy connected(&client, &ProxyClient::connected);
    QSignalSpy closed(&client, &ProxyClient::closed);
    QVERIFY(connected.wait(5000));

    std::unique_ptr<ProxyClient> newer;
    if (how == "close") {
        QTRY_VERIFY(host->socket);
        host->socket->close();
    } else if (how == "abort") {
        QTRY_VERIFY(host->socket);
        host->socket->abort();
    } else if (how == "destroy") {
        // Destroying the HostPeer takes its server, and with it the connection, down.
        host.reset();
    } else {
        QVERIFY(registered.wait(5000));
        // A second client registering the same name displaces the first, which must then be
        // closed.
        newer = std::make_unique<ProxyClient>(url, "worker", nullptr);
    }
    QVERIFY(closed.wait(5000));

    QSignalSpy atServer(&server, &ProxyServer::receivedDate);
    // After closing, sendData goes nowhere: neither the host nor the server gets it, and the
    // server sees only the newer client's message.
    client.sendData({{"code", "after closing"}});
    if (newer) {
        newer->sendData({{"code", "from the newer"}});
        QVERIFY(atServer.wait(5000));
        QCOMPARE(atServer.size(), 1);
        QCOMPARE(atServer.at(0).at(1).toMap().value("code").toString(), QStringLiteral("from the newer"));
    }
    // A short wait, to catch any second emission of closed.
    QTest::qWait(100);
    QCOMPARE(closed.size(), 1);
    // In the destroy case there is no host left to inspect.
    if (host)
        QVERIFY(!host->frames.contains(mapToJsonText({{"code", "after closing"}})));
}

void TstProxyClient::closedWhenNothingListens_data()
{
    QTest::addColumn<QString>("url");
    // reserved is destroyed when this data function returns, so the row's port is one that nothing
    // listens on when the test runs.
    QTcpServer reserved;
    QVERIFY(reserved.listen(QHostAddress::LocalHost, 0));
    QTest::newRow("nothing on the port") << serverUrlForPort(reserved.serverPort());
    QTest::newRow("port 0 of a server without a port") << serverUrlForPort(0);
    QTest::newRow("empty URL") << "";
    QTest::newRow("not a WebSocket URL") << "http://127.0.0.1:5288";
    QTest::newRow("not a URL at all") << "127.0.0.1 5288";
}

void TstProxyClient::closedWhenNothingListens()
{
    QFETCH(QString, url);
    ProxyClient client(QUrl(url), "worker", nullptr);
    QSignalSpy connected(&client, &ProxyClient::connected);
    QSignalSpy closed(&client, &ProxyClient::closed);
    QVERIFY(closed.wait(5000));
    // A short wait, to catch any duplicate emission of closed.
    QTest::qWait(50);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(connected.size(), 0);
}

void TstProxyClient::destroyingTheClientIsNoClosing()
{
    HostPeer host;
    auto client = std::make_unique<ProxyClient>(host.url(), "worker", nullptr);
    QSignalSpy closed(client.get(), &ProxyClient::closed);
    QTRY_COMPARE(host.frames.size(), 1);
    // The host side's disconnect shows that the connection actually ended after the client was
    // destroyed.
    QSignalSpy hostSideGone(host.socket.data(), &QWebSocket::disconnected);
    client.reset();
    QVERIFY(hostSideGone.wait(5000));
    // Destroying the client emits no closed, and nothing beyond the registration frame is sent.
    QCOMPARE(closed.size(), 0);
    QCOMPARE(host.frames.size(), 1);
}

QTEST_GUILESS_MAIN(TstProxyClient)
#include "tst_proxyclient.moc"
