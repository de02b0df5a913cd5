#include "logcapture.h"
#include "messageformat.h"
#include "socketlookup.h"
#include "testenv.h"
#include "testsockets.h"
#include "timingslack.h"
#include "websocketserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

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

// What a stranger sends that is too large to be taken in.
enum class Oversized
{
    OneHugeFrame,              // one text frame of 64 MiB before registering
    FragmentsPastTheLimit,     // small fragments that add up past the limit before registering
    HugeFrameAfterRegistering, // a registered client past the bound for every message
};

// The close code in the first close frame among the server's frames, or 0 when none came yet.
int closeCodeIn(const QByteArray& frames)
{
    for (int at = 0; at + 2 <= frames.size();) {
        const auto opcode = quint8(frames.at(at)) & 0x0f;
        quint64 length = quint8(frames.at(at + 1)) & 0x7f;
        int header = 2;
        if (length == 126 && at + 4 <= frames.size()) {
            length = quint64(quint8(frames.at(at + 2))) << 8 | quint8(frames.at(at + 3));
            header = 4;
        } else if (length == 127) {
            return 0;
        }
        if (at + header + int(length) > frames.size())
            return 0;
        if (opcode == 0x8 && length >= 2)
            return quint8(frames.at(at + header)) << 8 | quint8(frames.at(at + header + 1));
        at += header + int(length);
    }
    return 0;
}

// A local process that connects and never registers.
enum class Stranger
{
    Silent,      // opens a TCP connection and says nothing
    Handshake,   // completes the WebSocket opening handshake and says nothing more
    RefusedName, // claims a name that needs a secret it does not have
    EmptyName,   // registers the empty name, which leaves the connection unnamed
};

// Opens the stranger's connection; false when it did not open.
bool openStranger(QTcpSocket& socket, quint16 port, Stranger kind)
{
    if (kind == Stranger::Silent) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    if (!openRawWebSocket(socket, port))
        return false;
    if (kind == Stranger::RefusedName)
        socket.write(maskedFrame(textOpcode, "worker|1"));
    else if (kind == Stranger::EmptyName)
        socket.write(maskedFrame(textOpcode, "|1"));
    return true;
}

// The server's end of the connection from the client port, in this process: whether the server
// still holds a descriptor for it.
bool serverHolds(quint16 serverPort, quint16 clientPort)
{
    return findTcpConnection(serverPort, clientPort) >= 0;
}

} // namespace

Q_DECLARE_METATYPE(Abuse)
Q_DECLARE_METATYPE(Stranger)
Q_DECLARE_METATYPE(Oversized)

class TstWebSocketServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LogCapture::install(); }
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
    void strangersWaitingToRegisterAreLimited_data();
    void strangersWaitingToRegisterAreLimited();
    void strangerNotRegisteringInTimeIsClosed_data();
    void strangerNotRegisteringInTimeIsClosed();
    void acceptingResumesAfterDescriptorsRanOut();
    void oversizedMessageClosesTheConnection_data();
    void oversizedMessageClosesTheConnection();
    void refusedNameIsLoggedCut();

private:
    TestEnvironment m_env;
};

void TstWebSocketServer::listensOnLoopbackOnly()
{
    WebSocketServer server(0, nullptr);
    QVERIFY(server.serverPort() != 0);
    const auto listeners = server.findChildren<QTcpServer*>();
    const auto listening = std::find_if(listeners.cbegin(), listeners.cend(),
                                        [](const QTcpServer* listener) { return listener->isListening(); });
    QVERIFY(listening != listeners.cend());
    QCOMPARE((*listening)->serverAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE((*listening)->serverPort(), server.serverPort());
    auto* webSockets = server.findChild<QWebSocketServer*>();
    QVERIFY(webSockets);
    QCOMPARE(webSockets->serverName(), QStringLiteral("Proxy Server"));
    QCOMPARE(webSockets->secureMode(), QWebSocketServer::NonSecureMode);
    // The name the server gives in its handshake.
    QTcpSocket raw;
    QVERIFY(openRawWebSocket(raw, server.serverPort()));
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

void TstWebSocketServer::strangersWaitingToRegisterAreLimited_data()
{
    QTest::addColumn<Stranger>("kind");
    QTest::newRow("connection flood, silent") << Stranger::Silent;
    QTest::newRow("connection flood, handshakes") << Stranger::Handshake;
    QTest::newRow("connection flood, names it may not take") << Stranger::RefusedName;
}

// Connections that never register are kept only up to the limit; the ones that have waited
// longest make room, and a client that registers, before or during the flood, is unaffected.
void TstWebSocketServer::strangersWaitingToRegisterAreLimited()
{
    QFETCH(Stranger, kind);
    constexpr int limit = 4;
    constexpr int strangerCount = 3 * limit;

    WebSocketServer server(0, nullptr);
    server.requireSecret("worker", "the worker's own secret");
    server.setMaxUnregistered(limit);
    // Far beyond the test: only the limit closes anyone here.
    server.setRegistrationTimeout(600000);
    const quint16 port = server.serverPort();
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    auto member = openPeer(port);
    QVERIFY(member);
    QSignalSpy memberReceived(member.get(), &QWebSocket::textMessageReceived);
    member->sendTextMessage("member|1");
    QTRY_COMPARE(server.clientCount(), 1);

    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    QList<quint16> clientPorts;
    for (int i = 0; i < strangerCount; ++i) {
        strangers.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(openStranger(*strangers.back(), port, kind));
        clientPorts << strangers.back()->localPort();
        // Taken in by the server before the next one comes, so that the order is known.
        QTRY_VERIFY(serverHolds(port, clientPorts.last()));
    }

    for (int i = 0; i < strangerCount; ++i) {
        const bool kept = i >= strangerCount - limit;
        QTRY_COMPARE(strangers.at(size_t(i))->state() == QAbstractSocket::ConnectedState, kept);
        QCOMPARE(serverHolds(port, clientPorts.at(i)), kept);
    }
    QCOMPARE(server.unregisteredCount(), limit);
    QCOMPARE(connected.size(), 1);

    server.sendTextMessage("member", "still here");
    QVERIFY(memberReceived.wait(5000));
    // One more comes in while the strangers fill every place, and registers.
    auto latecomer = openPeer(port);
    QVERIFY(latecomer);
    latecomer->sendTextMessage("latecomer|1");
    QTRY_VERIFY(connected.last().at(0).toString() == QStringLiteral("latecomer"));
    QCOMPARE(server.clientCount(), 2);
    QCOMPARE(server.unregisteredCount(), limit - 1);
}

void TstWebSocketServer::strangerNotRegisteringInTimeIsClosed_data()
{
    QTest::addColumn<Stranger>("kind");
    QTest::addColumn<int>("timeoutMs"); // 0: the shipped time
    QTest::newRow("silent connection") << Stranger::Silent << 300;
    QTest::newRow("handshake only") << Stranger::Handshake << 300;
    QTest::newRow("name it may not take") << Stranger::RefusedName << 300;
    QTest::newRow("the empty name") << Stranger::EmptyName << 300;
    QTest::newRow("handshake only, shipped time") << Stranger::Handshake << 0;
}

void TstWebSocketServer::strangerNotRegisteringInTimeIsClosed()
{
    QFETCH(Stranger, kind);
    QFETCH(int, timeoutMs);

    WebSocketServer server(0, nullptr);
    server.requireSecret("worker", "the worker's own secret");
    if (timeoutMs > 0)
        server.setRegistrationTimeout(timeoutMs);
    else
        timeoutMs = WebSocketServer::kDefaultRegistrationTimeoutMs;
    const quint16 port = server.serverPort();
    auto member = openPeer(port);
    QVERIFY(member);
    QSignalSpy memberReceived(member.get(), &QWebSocket::textMessageReceived);
    member->sendTextMessage("member|1");
    QTRY_COMPARE(server.clientCount(), 1);

    QTcpSocket stranger;
    QSignalSpy gone(&stranger, &QTcpSocket::disconnected);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(openStranger(stranger, port, kind));
    const quint16 clientPort = stranger.localPort();
    QVERIFY(gone.wait(timeoutMs + kTimingSlackMs));
    const qint64 closedAfter = clock.elapsed();
    QVERIFY2(closedAfter >= timeoutMs && closedAfter < timeoutMs + kTimingSlackMs,
             qPrintable(QString("closed after %1 ms").arg(closedAfter)));
    QTRY_VERIFY(!serverHolds(port, clientPort));
    QCOMPARE(server.unregisteredCount(), 0);

    // The member, registered before the stranger came, has outlived the stranger's time.
    QCOMPARE(member->state(), QAbstractSocket::ConnectedState);
    server.sendTextMessage("member", "still here");
    QVERIFY(memberReceived.wait(5000));
    QCOMPARE(server.clientCount(), 1);
}

// Out of descriptors, the system refuses to accept; the server must take connections again once
// descriptors are free, or no client could ever reach it after one flood.
void TstWebSocketServer::acceptingResumesAfterDescriptorsRanOut()
{
#ifdef Q_OS_LINUX
    qRegisterMetaType<QAbstractSocket::SocketError>();
    WebSocketServer server(0, nullptr);
    QSignalSpy connected(&server, &WebSocketServer::clientConnected);
    QList<QSignalSpy*> acceptErrors;
    for (QTcpServer* listener : server.findChildren<QTcpServer*>())
        acceptErrors << new QSignalSpy(listener, &QTcpServer::acceptError);
    const auto refusals = [&] {
        int count = 0;
        for (const QSignalSpy* spy : qAsConst(acceptErrors))
            count += spy->count();
        return count;
    };

    const int someFile = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(someFile >= 0);
    rlimit saved = {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
        highest = qMax(highest, entry.toInt());
    // Every descriptor under a low limit is taken but one, which the client's socket takes.
    rlimit low = saved;
    low.rlim_cur = rlim_t(highest + 32);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    QList<int> fillers;
    for (int fd; (fd = ::fcntl(someFile, F_DUPFD_CLOEXEC, 0)) >= 0;)
        fillers << fd;
    QVERIFY(!fillers.isEmpty());
    ::close(fillers.takeLast());
    QWebSocket client;
    QSignalSpy open(&client, &QWebSocket::connected);
    client.open(QUrl(serverUrlForPort(server.serverPort())));
    const bool refused = QTest::qWaitFor([&] { return refusals() > 0; }, 5000);
    for (int fd : qAsConst(fillers))
        ::close(fd);
    ::close(someFile);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY2(refused, "the server never tried to accept");

    QVERIFY(open.wait(WebSocketServer::kAcceptRetryMs + kTimingSlackMs));
    client.sendTextMessage("client|1");
    QTRY_COMPARE(connected.size(), 1);
    qDeleteAll(acceptErrors);
#else
    QSKIP("descriptor limits are set this way on Linux only");
#endif
}

void TstWebSocketServer::oversizedMessageClosesTheConnection_data()
{
    QTest::addColumn<Oversized>("kind");
    QTest::newRow("one frame of 64 MiB before registering") << Oversized::OneHugeFrame;
    QTest::newRow("fragments past the limit before registering") << Oversized::FragmentsPastTheLimit;
    QTest::newRow("a registered client past the bound") << Oversized::HugeFrameAfterRegistering;
}

// A frame too large for where the connection stands is refused from its header (close code
// 1009), not read into memory, and not a byte of it reaches the log; a client that registered
// meanwhile is untouched.
void TstWebSocketServer::oversizedMessageClosesTheConnection()
{
    QFETCH(Oversized, kind);
    LogCapture::clear();
    WebSocketServer server(0, nullptr);
    server.setOnlyNamesWithSecrets(kind != Oversized::HugeFrameAfterRegistering);
    server.requireSecret("member", QByteArray());
    // Far beyond the test: only the size may close the stranger here.
    server.setRegistrationTimeout(600000);
    QSignalSpy closed(&server, &WebSocketServer::clientClosed);
    QSignalSpy requested(&server, &WebSocketServer::request);
    auto member = openPeer(server.serverPort());
    QVERIFY(member);
    member->sendTextMessage("member|1");
    QTRY_COMPARE(server.clientCount(), 1);

    QTcpSocket raw;
    QVERIFY(openRawWebSocket(raw, server.serverPort()));
    switch (kind) {
    case Oversized::OneHugeFrame:
        raw.write(maskedFrame(textOpcode, QByteArray(64 * 1024 * 1024, 'a') + "|1"));
        break;
    case Oversized::FragmentsPastTheLimit: {
        const QByteArray piece(1024, 'a');
        raw.write(maskedFrame(textOpcode, piece, false));
        for (int i = 0; i * piece.size() <= WebSocketServer::kMaxUnregisteredMessageBytes; ++i)
            raw.write(maskedFrame(continuationOpcode, piece, false));
        raw.write(maskedFrame(continuationOpcode, "|1"));
        break;
    }
    case Oversized::HugeFrameAfterRegistering:
        raw.write(maskedFrame(textOpcode, "raw|1"));
        QTRY_COMPARE(server.clientCount(), 2);
        raw.write(maskedFrame(textOpcode, QByteArray(WebSocketServer::kMaxMessageBytes + 1, 'a')));
        break;
    }
    // The server ends the connection at once. While the peer is still sending, the system may
    // reset it before the close frame is read; when that frame is read, it says why.
    QByteArray received;
    const auto ended = [&] {
        if (raw.state() == QAbstractSocket::ConnectedState)
            received += raw.readAll();
        return closeCodeIn(received) != 0 || raw.state() != QAbstractSocket::ConnectedState;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 20000);
    if (closeCodeIn(received) != 0)
        QCOMPARE(closeCodeIn(received), int(QWebSocketProtocol::CloseCodeTooMuchData));
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(requested.size(), 0);
    QCOMPARE(server.clientCount(), 1);
    for (const QString& line : LogCapture::lines())
        QVERIFY2(line.size() < 300, qPrintable(line.left(300)));

    server.sendTextMessage("member", "still here");
    QSignalSpy memberReceived(member.get(), &QWebSocket::textMessageReceived);
    QVERIFY(memberReceived.wait(5000));
}

// The name a stranger may not take is his text: the log keeps its start and its length.
void TstWebSocketServer::refusedNameIsLoggedCut()
{
    LogCapture::clear();
    WebSocketServer server(0, nullptr);
    server.setOnlyNamesWithSecrets(true);
    QTcpSocket raw;
    QVERIFY(openRawWebSocket(raw, server.serverPort()));
    const QByteArray name = "stranger-" + QByteArray(3000, 'b');
    raw.write(maskedFrame(textOpcode, name + "|1"));
    QTRY_VERIFY(LogCapture::contains("registration refused:"));
    const QStringList lines = LogCapture::lines().filter("registration refused:");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().size() < 200, qPrintable(lines.first().left(300)));
    QVERIFY2(lines.first().contains("stranger-bbbb"), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QString::number(name.size())), qPrintable(lines.first()));
    QCOMPARE(raw.state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TstWebSocketServer)
#include "tst_websocketserver.moc"
