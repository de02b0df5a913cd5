#include "messageformat.h"
#include "socketlookup.h"
#include "testenv.h"
#include "testsockets.h"
#include "websocketserver.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Holds `count` consecutive loopback ports below 59000 and returns the first, or 0.
quint16 holdPortRun(int count, std::vector<std::unique_ptr<QTcpServer>>& holders)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        holders.clear();
        const auto base = quint16(QRandomGenerator::global()->bounded(20000, 59000 - count));
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            holders.push_back(std::make_unique<QTcpServer>());
            all = holders.back()->listen(QHostAddress::LocalHost, quint16(base + i));
        }
        if (all)
            return base;
    }
    holders.clear();
    return 0;
}

bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

enum class Abuse
{
    BinaryFrameRegistered,
    BinaryFrameUnnamed,
    SeveralMegabytes,
    CutOffMidFrame,
    CutOffBetweenFragments,
    CutOffMidHandshake,
    GarbageInsteadOfHandshake,
    HugeLengthHeader,
    InvalidUtf8,
    ReservedOpcode,
};

} // namespace

Q_DECLARE_METATYPE(Abuse)

class TstWebSocketServer : public QObject
{
    Q_OBJECT
private slots:
    void listensOnLoopbackOnly();
    void acceptedConnectionsSendWithoutDelay();
    void portSearchSkipsTakenPorts();
    void portSearchStopsBelow60000_data();
    void portSearchStopsBelow60000();
    void registration_data();
    void registration();
    void displacedConnectionIsClosedWithCode1000();
    void closingReportsTheRegisteredName();
    void unregisteredConnectionClosesWithEmptyName();
    void framesOfOneConnectionKeepTheirOrder();
    void survivesHostileInput_data();
    void survivesHostileInput();
    void destructionClosesConnections();

private:
    TestEnvironment m_env;
};

void TstWebSocketServer::listensOnLoopbackOnly()
{
    WebSocketServer server(0, nullptr);
    QVERIFY(server.serverPort() != 0);
    auto* listener = server.findChild<QWebSocketServer*>();
    QVERIFY(listener);
    QCOMPARE(listener->serverAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(listener->serverName(), QStringLiteral("Proxy Server"));
    QCOMPARE(listener->secureMode(), QWebSocketServer::NonSecureMode);
}

// A reply written right after another must not wait for the peer's delayed acknowledgement.
void TstWebSocketServer::acceptedConnectionsSendWithoutDelay()
{
    WebSocketServer server(0, nullptr);
    auto first = openPeer(server.serverPort());
    auto second = openPeer(server.serverPort());
    QVERIFY(first && second);
    for (const auto* peer : {first.get(), second.get()}) {
        const int fd = findTcpConnection(server.serverPort(), peer->localPort());
        QVERIFY(fd >= 0);
        QCOMPARE(tcpNoDelayOf(fd), 1);
    }
}

void TstWebSocketServer::portSearchSkipsTakenPorts()
{
    std::vector<std::unique_ptr<QTcpServer>> held;
    const quint16 base = holdPortRun(2, held);
    if (base == 0 || !portIsFree(base + 2))
        QSKIP("no run of three free loopback ports found");

    WebSocketServer server(base, nullptr);
    QCOMPARE(server.serverPort(), quint16(base + 2));
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
}

void TstWebSocketServer::portSearchStopsBelow60000_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("holdLastPort");
    QTest::newRow("60000") << 60000 << false;
    QTest::newRow("65535") << 65535 << false;
    QTest::newRow("59999 taken") << 59999 << true;
}

void TstWebSocketServer::portSearchStopsBelow60000()
{
    QFETCH(int, port);
    QFETCH(bool, holdLastPort);
    QTcpServer holder;
    if (holdLastPort && !holder.listen(QHostAddress::LocalHost, 59999))
        QSKIP("port 59999 is in use by someone else");

    WebSocketServer server(quint16(port), nullptr);
    QCOMPARE(server.serverPort(), quint16(0));
    QCOMPARE(server.clientCount(), 0);
    server.sendTextMessage("worker", "nobody hears this");
}

void TstWebSocketServer::registration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QStringList>("requests");

    // After the text under test the peer sends a JSON message and then "probe|1": a named
    // connection delivers both as requests, an unnamed one takes "probe|1" as its registration.
    const QString json = "{\"code\":\"x\"}";
    QTest::newRow("worker|1") << "worker|1" << QStringList{"worker"}
                              << QStringList{"worker:" + json, "worker:probe|1"};
    QTest::newRow("worker|x registers worker")
        << "worker|x" << QStringList{"worker"} << QStringList{"worker:" + json, "worker:probe|1"};
    QTest::newRow("name is case-sensitive and untrimmed")
        << " Worker|1" << QStringList{" Worker"} << QStringList{" Worker:" + json, " Worker:probe|1"};
    QTest::newRow("no bar") << "worker" << QStringList{"probe"} << QStringList{};
    QTest::newRow("a|b|c") << "a|b|c" << QStringList{"probe"} << QStringList{};
    QTest::newRow("a||") << "a||" << QStringList{"probe"} << QStringList{};
    QTest::newRow("empty text") << "" << QStringList{"probe"} << QStringList{};
    QTest::newRow("JSON before registering") << json << QStringList{"probe"} << QStringList{};
    QTest::newRow("|1 binds the empty name") << "|1" << QStringList{"", "probe"} << QStringList{};
}

void TstWebSocketServer::registration()
{
    QFETCH(QString, text);
    QFETCH(QStringList, announced);
    QFETCH(QStringList, requests);

    WebSocketServer server(0, nullptr);
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    QSignalSpy requested(&server, &WebSocketServer::request);
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    QCOMPARE(server.clientCount(), 0);

    peer->sendTextMessage(text);
    peer->sendTextMessage("{\"code\":\"x\"}");
    peer->sendTextMessage("probe|1");

    if (requests.isEmpty())
        QTRY_COMPARE(connected.size(), announced.size());
    else
        QTRY_COMPARE(requested.size(), requests.size());

    QStringList seenAnnounced;
    for (const auto& args : qAsConst(connected))
        seenAnnounced << args.at(0).toString();
    QStringList seenRequests;
    for (const auto& args : qAsConst(requested))
        seenRequests << args.at(0).toString() + ":" + args.at(1).toString();
    QCOMPARE(seenAnnounced, announced);
    QCOMPARE(seenRequests, requests);
    QCOMPARE(server.clientCount(), announced.size());
}

void TstWebSocketServer::displacedConnectionIsClosedWithCode1000()
{
    WebSocketServer server(0, nullptr);
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    QSignalSpy closed(&server, &WebSocketServer::clientClosed);

    auto older = openPeer(server.serverPort());
    auto newer = openPeer(server.serverPort());
    QVERIFY(older && newer);
    QSignalSpy olderGone(older.get(), &QWebSocket::disconnected);
    QSignalSpy olderReceived(older.get(), &QWebSocket::textMessageReceived);
    QSignalSpy newerReceived(newer.get(), &QWebSocket::textMessageReceived);

    older->sendTextMessage("worker|1");
    QTRY_COMPARE(connected.size(), 1);
    newer->sendTextMessage("worker|1");
    QTRY_COMPARE(connected.size(), 2);
    QCOMPARE(connected.at(1).at(0).toString(), QStringLiteral("worker"));
    QCOMPARE(server.clientCount(), 1);

    QTRY_COMPARE(olderGone.size(), 1);
    QCOMPARE(older->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QCOMPARE(older->closeReason(), QString());
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), QString());

    server.sendTextMessage("worker", "for the newer one");
    QVERIFY(newerReceived.wait(5000));
    QCOMPARE(newerReceived.at(0).at(0).toString(), QStringLiteral("for the newer one"));
    QCOMPARE(olderReceived.size(), 0);
    QCOMPARE(server.clientCount(), 1);
}

void TstWebSocketServer::closingReportsTheRegisteredName()
{
    WebSocketServer server(0, nullptr);
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    QSignalSpy closed(&server, &WebSocketServer::clientClosed);
    auto worker = openPeer(server.serverPort());
    auto other = openPeer(server.serverPort());
    QVERIFY(worker && other);
    QSignalSpy otherReceived(other.get(), &QWebSocket::textMessageReceived);
    worker->sendTextMessage("worker|1");
    other->sendTextMessage("other|1");
    QTRY_COMPARE(server.clientCount(), 2);

    // The name is still registered while clientClosed runs; the closing socket takes that frame.
    connect(&server, &WebSocketServer::clientClosed, this,
            [&](const QString& name) { server.sendTextMessage(name, "too late"); });
    worker->close();
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("worker"));
    QCOMPARE(server.clientCount(), 1);
    server.sendTextMessage("worker", "nobody hears this");

    server.sendTextMessage("other", "still routed");
    QVERIFY(otherReceived.wait(5000));
    QCOMPARE(otherReceived.at(0).at(0).toString(), QStringLiteral("still routed"));
}

void TstWebSocketServer::unregisteredConnectionClosesWithEmptyName()
{
    WebSocketServer server(0, nullptr);
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    QSignalSpy closed(&server, &WebSocketServer::clientClosed);
    auto first = openPeer(server.serverPort());
    auto second = openPeer(server.serverPort());
    QVERIFY(first && second);
    QCOMPARE(server.clientCount(), 0);
    first->close();
    second->abort();
    QTRY_COMPARE(closed.size(), 2);
    QCOMPARE(closed.at(0).at(0).toString(), QString());
    QCOMPARE(closed.at(1).at(0).toString(), QString());
    QCOMPARE(connected.size(), 0);
}

void TstWebSocketServer::framesOfOneConnectionKeepTheirOrder()
{
    WebSocketServer server(0, nullptr);
    QSignalSpy requested(&server, &WebSocketServer::request);
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    QSignalSpy received(peer.get(), &QWebSocket::textMessageReceived);
    peer->sendTextMessage("worker|1");
    QStringList sent;
    for (int i = 0; i < 200; ++i) {
        sent << QString::number(i);
        peer->sendTextMessage(sent.last());
    }
    QTRY_COMPARE(requested.size(), sent.size());
    QStringList seen;
    for (const auto& args : qAsConst(requested))
        seen << args.at(1).toString();
    QCOMPARE(seen, sent);

    for (const QString& text : qAsConst(sent))
        server.sendTextMessage("worker", text);
    QTRY_COMPARE(received.size(), sent.size());
    seen.clear();
    for (const auto& args : qAsConst(received))
        seen << args.at(0).toString();
    QCOMPARE(seen, sent);
}

void TstWebSocketServer::survivesHostileInput_data()
{
    QTest::addColumn<Abuse>("abuse");
    QTest::newRow("binary frame from a registered client") << Abuse::BinaryFrameRegistered;
    QTest::newRow("binary frame before registering") << Abuse::BinaryFrameUnnamed;
    QTest::newRow("text frame of several megabytes") << Abuse::SeveralMegabytes;
    QTest::newRow("peer gone in the middle of a frame") << Abuse::CutOffMidFrame;
    QTest::newRow("peer gone between fragments") << Abuse::CutOffBetweenFragments;
    QTest::newRow("peer gone in the middle of the handshake") << Abuse::CutOffMidHandshake;
    QTest::newRow("garbage instead of a handshake") << Abuse::GarbageInsteadOfHandshake;
    QTest::newRow("frame header claiming exabytes") << Abuse::HugeLengthHeader;
    QTest::newRow("text frame that is not UTF-8") << Abuse::InvalidUtf8;
    QTest::newRow("frame with a reserved opcode") << Abuse::ReservedOpcode;
}

void TstWebSocketServer::survivesHostileInput()
{
    QFETCH(Abuse, abuse);

    WebSocketServer server(0, nullptr);
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    QSignalSpy closed(&server, &WebSocketServer::clientClosed);
    QSignalSpy requested(&server, &WebSocketServer::request);

    // A well-behaved client connected throughout: the abuse must not stall it.
    auto bystander = openPeer(server.serverPort());
    QVERIFY(bystander);
    QSignalSpy bystanderReceived(bystander.get(), &QWebSocket::textMessageReceived);
    bystander->sendTextMessage("bystander|1");
    QTRY_COMPARE(connected.size(), 1);

    QTcpSocket raw;
    switch (abuse) {
    case Abuse::BinaryFrameRegistered:
    case Abuse::BinaryFrameUnnamed: {
        auto peer = openPeer(server.serverPort());
        QVERIFY(peer);
        if (abuse == Abuse::BinaryFrameRegistered)
            peer->sendTextMessage("peer|1");
        peer->sendBinaryMessage("peer|1");
        peer->sendBinaryMessage(QByteArray());
        if (abuse == Abuse::BinaryFrameUnnamed)
            peer->sendTextMessage("peer|1");
        peer->sendTextMessage("after");
        QTRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("peer"));
        QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("after"));
        QCOMPARE(connected.size(), 2);
        break;
    }
    case Abuse::SeveralMegabytes: {
        auto peer = openPeer(server.serverPort());
        QVERIFY(peer);
        peer->sendTextMessage("peer|1");
        const QString big =
            "{\"code\":\"big\",\"data\":\"" + QString(8 * 1024 * 1024, QLatin1Char('x')) + "\"}";
        peer->sendTextMessage(big);
        QTRY_COMPARE_WITH_TIMEOUT(requested.size(), 1, 20000);
        QCOMPARE(requested.at(0).at(1).toString().size(), big.size());
        QVERIFY(requested.at(0).at(1).toString() == big);
        break;
    }
    case Abuse::CutOffMidFrame:
    case Abuse::CutOffBetweenFragments: {
        QVERIFY(openRawWebSocket(raw, server.serverPort()));
        raw.write(maskedFrame(textOpcode, "raw|1"));
        QTRY_COMPARE(connected.size(), 2);
        if (abuse == Abuse::CutOffMidFrame) {
            raw.write(maskedFrame(textOpcode, QByteArray(100000, 'y')).left(50000));
        } else {
            raw.write(maskedFrame(textOpcode, "{\"code\":", false));
            raw.write(maskedFrame(continuationOpcode, "\"half\"", false));
        }
        QTRY_VERIFY(raw.bytesToWrite() == 0);
        raw.abort();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("raw"));
        QCOMPARE(requested.size(), 0);
        break;
    }
    case Abuse::CutOffMidHandshake:
    case Abuse::GarbageInsteadOfHandshake: {
        raw.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QTRY_COMPARE(raw.state(), QAbstractSocket::ConnectedState);
        raw.write(abuse == Abuse::CutOffMidHandshake ? QByteArray("GET / HTTP/1.1\r\nUpgrade: webs")
                                                     : QByteArray(4096, '\x9c'));
        QTRY_VERIFY(raw.bytesToWrite() == 0);
        // Garbage stays pending until the handshake times out; the others must not wait for that.
        if (abuse == Abuse::CutOffMidHandshake)
            raw.abort();
        break;
    }
    case Abuse::HugeLengthHeader:
    case Abuse::InvalidUtf8:
    case Abuse::ReservedOpcode: {
        QVERIFY(openRawWebSocket(raw, server.serverPort()));
        raw.write(maskedFrame(textOpcode, "raw|1"));
        QTRY_COMPARE(connected.size(), 2);
        if (abuse == Abuse::HugeLengthHeader) {
            raw.write(QByteArray::fromHex("81ff7fffffffffffffff12345678") + QByteArray(1024, 'z'));
        } else if (abuse == Abuse::InvalidUtf8) {
            raw.write(maskedFrame(textOpcode, QByteArray::fromHex("c328a0a1e28228fff0288c28")));
        } else {
            raw.write(maskedFrame(0x3, "hello"));
        }
        // The server ends such a connection itself.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("raw"));
        QCOMPARE(requested.size(), 0);
        break;
    }
    }

    server.sendTextMessage("bystander", "still here");
    QVERIFY(bystanderReceived.wait(5000));
    QCOMPARE(bystanderReceived.last().at(0).toString(), QStringLiteral("still here"));

    auto latecomer = openPeer(server.serverPort());
    QVERIFY(latecomer);
    QSignalSpy latecomerReceived(latecomer.get(), &QWebSocket::textMessageReceived);
    latecomer->sendTextMessage("latecomer|1");
    QTRY_VERIFY(!connected.isEmpty() && connected.last().at(0).toString() == QStringLiteral("latecomer"));
    server.sendTextMessage("latecomer", "welcome");
    QVERIFY(latecomerReceived.wait(5000));
}

void TstWebSocketServer::destructionClosesConnections()
{
    auto server = std::make_unique<WebSocketServer>(0, nullptr);
    const quint16 port = server->serverPort();
    auto named = openPeer(port);
    auto unnamed = openPeer(port);
    QVERIFY(named && unnamed);
    named->sendTextMessage("worker|1");
    QTRY_COMPARE(server->clientCount(), 1);
    QSignalSpy namedGone(named.get(), &QWebSocket::disconnected);
    QSignalSpy unnamedGone(unnamed.get(), &QWebSocket::disconnected);

    server.reset();
    QTRY_COMPARE(namedGone.size(), 1);
    QTRY_COMPARE(unnamedGone.size(), 1);
    QVERIFY(!openPeer(port, 1000));
}

QTEST_GUILESS_MAIN(TstWebSocketServer)
#include "tst_websocketserver.moc"
