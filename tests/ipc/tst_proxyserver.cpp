/*
 * Tests ProxyServer, a WebSocket server that launches client programs as child QProcess objects
 * and registers each peer by its first "name|1" text frame. On registration it emits
 * clientConnected, then sends a CupInfo greeting built from the ProcessingModuleProxy singleton.
 * Each later frame goes through dealrequest, which by default emits receivedDate with the frame
 * read as a JSON map. Closing a connection emits clientClosed and disposes of the process object
 * registered under that name. initTestCase must run first: it checks the helper client program and
 * installs the log capture that countLines reads. The module singleton and the static server table
 * are shared across test functions.
 */
#include "logcapture.h"
#include "messageformat.h"
#include "processingmoduleproxy.h"
#include "proxyserver.h"
#include "testenv.h"
#include "testsockets.h"
#include "timingslack.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

// The helper client built next to this test. The launch tests ask it, by message code, to echo its
// arguments ("args"), echo a message ("echo") or exit ("quit").
QString testClientProgram()
{
    return QCoreApplication::applicationDirPath() + "/ipc_test_client";
}

// Counts every line LogCapture still holds, so a test that needs a count of its own calls
// LogCapture::clear first. The capture is only active after initTestCase has installed it.
int countLines(const QString& start)
{
    const QStringList lines = LogCapture::lines();
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& line) { return line.startsWith(start); }));
}

// The process objects the server started, in the order they were made.
QList<QProcess*> processesOf(ProxyServer& server)
{
    // Only direct children are searched, so only processes the server parented count. A process
    // object the server has deleted no longer appears, which shifts the indices the tests use.
    return server.findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
}

bool processIsGone(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only checks whether the pid exists. ESRCH means no such
    // process; any other failure, such as EPERM, counts as still alive. Off Unix the check always
    // passes.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
#else
    Q_UNUSED(pid)
    return true;
#endif
}

} // namespace

class TstProxyServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void moduleProxyIsMadeAtTheFirstGreeting();
    void launchArguments_data();
    void launchArguments();
    void messagesFromConnectedReceiversComeBeforeTheGreeting();
    void greetingCarriesTheModuleInformation();
    void framesBecomeMaps_data();
    void framesBecomeMaps();
    void processObjectGoesWithItsClient();
    void reusedNameKeepsTheOlderProcessObject();
    void closingAClientEndsItsConnectionOnly();
    void unregisteredCloseDisposesOfNothing_data();
    void unregisteredCloseDisposesOfNothing();
    void destroyingTheServerEndsRunningClients();
    void missingProgramIsNotReported();
    void serverTableFindsTheLatestServer();
    void subclassReplacesTheFrameTreatment();
    void strangersMakeWayForStartedClients_data();
    void strangersMakeWayForStartedClients();

private:
    // Its root() is where the module proxy is expected to find its "data" workspaces directory.
    TestEnvironment m_env;
};

void TstProxyServer::initTestCase()
{
    // Fails at once if the helper is not built, instead of letting every launch test time out
    // waiting for a connection.
    QVERIFY(QFileInfo(testClientProgram()).isExecutable());
    LogCapture::install();
}

void TstProxyServer::moduleProxyIsMadeAtTheFirstGreeting()
{
    // Prefix of the log line printed when the module proxy is made; its count shows how many times
    // that happened.
    const QString line = "ProcessingModuleProxy m_Workspaces:";
    ProxyServer server("first", 0, nullptr);
    QCOMPARE(countLines(line), 0);

    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    auto one = openPeer(server.serverPort());
    auto two = openPeer(server.serverPort());
    QVERIFY(one && two);
    // Two open but unregistered peers have not yet caused the proxy to be made.
    QCOMPARE(countLines(line), 0);
    one->sendTextMessage("one|1");
    two->sendTextMessage("two|1");
    QTRY_COMPARE(connected.size(), 2);
    // After both peers register, the line appears exactly once, so the proxy is made at the first
    // greeting and not again for the second.
    QCOMPARE(countLines(line), 1);
    QCOMPARE(countLines(line + " \"" + m_env.root() + "/data\""), 1);
    QCOMPARE(ProcessingModuleProxy::instance()->workspaces(), m_env.root() + "/data");
}

void TstProxyServer::launchArguments_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("expectedExtra");
    // Three empty extras yield only the client name and the server URL. Trailing empty values are
    // dropped and nothing is added for them.
    QTest::newRow("no extra arguments: exactly two") << QStringList{"", "", ""} << QStringList{};
    // Once the fifth argument is given, the empty third and fourth are still passed, so each extra
    // keeps its position.
    QTest::newRow("only the fifth: empty ones kept")
        << QStringList{"", "", "fifth"} << QStringList{"", "", "fifth"};
    QTest::newRow("all three") << QStringList{"third", "fourth with space", "fifth"}
                               << QStringList{"third", "fourth with space", "fifth"};
}

void TstProxyServer::launchArguments()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, expectedExtra);

    ProxyServer server("launch", 0, nullptr);
    QVERIFY(server.serverPort() != 0);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy received(&server, &ProxyServer::receivedDate);

    // The extras become the third to fifth program arguments, after the client name and the server
    // URL.
    server.createClientApp(testClientProgram(), "worker", extra.at(0), extra.at(1), extra.at(2));
    // Starting a process and receiving its registration takes far longer than a local socket round
    // trip, hence the 10 s wait.
    QVERIFY(connected.wait(10000));
    QCOMPARE(connected.at(0).at(0).toString(), QStringLiteral("worker"));
    server.sendData("worker", {{"code", "args"}});
    QVERIFY(received.wait(10000));

    // The second argument is the WebSocket URL on the loopback address with the port the server
    // actually bound. Port 0 in the constructor asks the system for a free one.
    const QStringList expected =
        QStringList{"worker", QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())} + expectedExtra;
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("worker"));
    QCOMPARE(received.at(0).at(1).toMap().value("args").toStringList(), expected);
}

void TstProxyServer::messagesFromConnectedReceiversComeBeforeTheGreeting()
{
    ProxyServer server("order", 0, nullptr);
    // A direct connection runs this slot inside the clientConnected emit, so its message is
    // written before the greeting that follows the signal.
    connect(&server, &ProxyServer::clientConnected, this, [&](const QString& name) {
        server.sendData(name, {{"code", "welcome"}, {"to", name}});
    });
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    QSignalSpy received(peer.get(), &QWebSocket::textMessageReceived);
    peer->sendTextMessage("worker|1");
    // Two frames arrive: the slot's welcome first, then the server's greeting.
    QTRY_COMPARE(received.size(), 2);

    const QVariantMap welcome{{"code", "welcome"}, {"to", "worker"}};
    QCOMPARE(received.at(0).at(0).toString(), mapToJsonText(welcome));
    // The greeting is written like every message of this layer: indented JSON, nothing but its code.
    QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("{\n    \"code\": \"CupInfo\"\n}\n"));
}

void TstProxyServer::greetingCarriesTheModuleInformation()
{
    ProcessingModuleProxy* module = ProcessingModuleProxy::instance();
    // The singleton outlives this test, so its greeting data is saved here and restored
    // afterwards.
    const QVariantMap saved = module->cupInfo();
    // The "code" entry shows the greeting's own code wins over a code in the module data.
    module->setCupInfo({{"product", "Lumora"}, {"build", 42.0}, {"code", "overwritten"}});

    ProxyServer server("info", 0, nullptr);
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    QSignalSpy received(peer.get(), &QWebSocket::textMessageReceived);
    peer->sendTextMessage("worker|1");
    const bool arrived = received.wait(5000);
    // Restored before QVERIFY, because a failed QVERIFY returns at once and would leave the
    // altered data for later tests.
    module->setCupInfo(saved);
    QVERIFY(arrived);
    QCOMPARE(jsonTextToMap(received.at(0).at(0).toString()),
             (QVariantMap{{"code", "CupInfo"}, {"product", "Lumora"}, {"build", 42.0}}));
}

void TstProxyServer::framesBecomeMaps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap progress{{"code", "downloadProgress"}, {"received", 5.0}, {"total", 9.0}};
    QTest::newRow("indented") << mapToJsonText(progress) << progress;
    QTest::newRow("compact from another peer")
        << QString::fromUtf8(
               QJsonDocument(QJsonObject::fromVariantMap(progress)).toJson(QJsonDocument::Compact))
        << progress;
    // Any frame that does not parse as a JSON object is still emitted, as an empty map.
    QTest::newRow("not JSON: empty map") << "definitely not json" << QVariantMap();
    QTest::newRow("JSON array: empty map") << "[{\"code\": \"x\"}]" << QVariantMap();
    QTest::newRow("empty frame: empty map") << "" << QVariantMap();
    // Sent after registration, a frame shaped like "name|1" is an ordinary message and does not
    // register again.
    QTest::newRow("one bar: a message, not a registration") << "other|1" << QVariantMap();
    // A peer-sent CupInfo is not filtered out as if it were the server's own greeting.
    QTest::newRow("code only CupInfo reaches the server application")
        << "{\"code\": \"CupInfo\"}" << QVariantMap{{"code", "CupInfo"}};
}

void TstProxyServer::framesBecomeMaps()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, expected);

    ProxyServer server("maps", 0, nullptr);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy received(&server, &ProxyServer::receivedDate);
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    peer->sendTextMessage("worker|1");
    // Both frames go back to back: the first registers the peer and only the second is data.
    peer->sendTextMessage(text);
    QVERIFY(received.wait(5000));
    // One emit, because the registration frame is never reported through receivedDate.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("worker"));
    QCOMPARE(received.at(0).at(1).toMap(), expected);
    // A malformed frame neither drops the connection nor registers a second client.
    QCOMPARE(connected.size(), 1);
    QCOMPARE(server.clientCount(), 1);
}

void TstProxyServer::processObjectGoesWithItsClient()
{
    ProxyServer server("dispose", 0, nullptr);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy closed(&server, &ProxyServer::clientClosed);
    server.createClientApp(testClientProgram(), "worker");
    // The process object exists as soon as createClientApp returns, before the program has
    // connected.
    QCOMPARE(processesOf(server).size(), 1);
    QPointer<QProcess> process = processesOf(server).at(0);
    QVERIFY(connected.wait(10000));

    server.sendData("worker", {{"code", "quit"}});
    QVERIFY(closed.wait(10000));
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("worker"));
    // Polled, since the object may be deleted after clientClosed has been emitted.
    QTRY_VERIFY(process.isNull());
    QCOMPARE(server.clientCount(), 0);
}

void TstProxyServer::closingAClientEndsItsConnectionOnly()
{
    ProxyServer server("close", 0, nullptr);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy closed(&server, &ProxyServer::clientClosed);
    server.createClientApp(testClientProgram(), "updater");
    server.createClientApp(testClientProgram(), "other");
    // Lookup by name works right after launch, before the client has registered.
    QPointer<QProcess> updater = server.clientProcess("updater");
    QVERIFY(updater);
    QVERIFY(server.clientProcess("other"));
    QVERIFY(!server.clientProcess("nobody"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);

    // Closing an unknown name does nothing: only one close follows, for "updater".
    server.closeClient("nobody");
    server.closeClient("updater");
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("updater"));
    // Its process object goes with the connection; the other client is untouched.
    QTRY_VERIFY_WITH_TIMEOUT(updater.isNull(), 10000);
    QVERIFY(!server.clientProcess("updater"));
    QCOMPARE(server.clientCount(), 1);

    // "other" still answers after "updater" was closed, so its connection is intact.
    QSignalSpy echoed(&server, &ProxyServer::receivedDate);
    server.sendData("other", {{"code", "echo"}});
    QVERIFY(echoed.wait(10000));
    QCOMPARE(echoed.at(0).at(0).toString(), QStringLiteral("other"));
}

void TstProxyServer::reusedNameKeepsTheOlderProcessObject()
{
    ProxyServer server("reuse", 0, nullptr);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy closed(&server, &ProxyServer::clientClosed);
    QSignalSpy received(&server, &ProxyServer::receivedDate);

    // The third argument marks each launch, so the later args reply shows which instance answers
    // to "worker".
    server.createClientApp(testClientProgram(), "worker", "older");
    QVERIFY(connected.wait(10000));
    QPointer<QProcess> older = processesOf(server).at(0);
    server.createClientApp(testClientProgram(), "worker", "newer");
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);
    // Both process objects are children of the server at this point, the older at index 0.
    QPointer<QProcess> newer = processesOf(server).at(1);

    // The displaced client is closed by the server with an empty name, so nothing is disposed of.
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), QString());
    QVERIFY(!older.isNull());
    // The older program still ends, although its process object is kept.
    QTRY_COMPARE_WITH_TIMEOUT(older->state(), QProcess::NotRunning, 10000);
    QCOMPARE(server.clientCount(), 1);

    server.sendData("worker", {{"code", "args"}});
    QVERIFY(received.wait(10000));
    // Index 2 is the first extra argument, so "newer" proves the name now routes to the second
    // launch.
    QCOMPARE(received.at(0).at(1).toMap().value("args").toStringList().value(2), QStringLiteral("newer"));

    server.sendData("worker", {{"code", "quit"}});
    QTRY_COMPARE(closed.size(), 2);
    QCOMPARE(closed.at(1).at(0).toString(), QStringLiteral("worker"));
    QTRY_VERIFY(newer.isNull());
    QVERIFY(!older.isNull());
    // The older object stays parented to the server and goes only when the server does.
    QCOMPARE(older->parent(), &server);
}

void TstProxyServer::unregisteredCloseDisposesOfNothing_data()
{
    QTest::addColumn<QString>("clientName");
    QTest::addColumn<bool>("disposed");
    QTest::newRow("process started as worker: kept") << "worker" << false;
    // The empty name matches the name an unregistered close reports, so this process is the one
    // disposed of.
    QTest::newRow("process started under the empty name: disposed of") << "" << true;
}

void TstProxyServer::unregisteredCloseDisposesOfNothing()
{
    QFETCH(QString, clientName);
    QFETCH(bool, disposed);

    // Cleared so the log count below sees only this row's lines.
    LogCapture::clear();
    ProxyServer server("unnamed", 0, nullptr);
    QSignalSpy closed(&server, &ProxyServer::clientClosed);
    // The program need not run: the process object is what is looked at.
    server.createClientApp(QCoreApplication::applicationDirPath() + "/no_such_program", clientName);
    QPointer<QProcess> process = processesOf(server).at(0);
    // This peer never registers, so its close is reported with an empty name.
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    peer->close();
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.at(0).at(0).toString(), QString());
    // A fixed pause, not a QTRY: in the kept row the test waits for nothing to happen.
    QTest::qWait(50);
    QCOMPARE(process.isNull(), disposed);
    QCOMPARE(countLines("delete strClientName process") > 0, disposed);
}

void TstProxyServer::destroyingTheServerEndsRunningClients()
{
    // The server is owned by a parent QObject, so destruction through the parent is what gets
    // tested.
    auto owner = std::make_unique<QObject>();
    auto* server = new ProxyServer("orphans", 0, owner.get());
    const quint16 port = server->serverPort();
    QSignalSpy connected(server, &ProxyServer::clientConnected);
    server->createClientApp(testClientProgram(), "one");
    server->createClientApp(testClientProgram(), "two");
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);
    QList<qint64> pids;
    for (QProcess* process : processesOf(*server)) {
        QCOMPARE(process->state(), QProcess::Running);
        pids << process->processId();
    }

    LogCapture::clear();
    owner.reset();
    // This is Qt's warning for a QProcess deleted while still running; zero means the server ended
    // each client first.
    QCOMPARE(countLines("QProcess: Destroyed while process"), 0);
    // Checked right after reset, with no waiting, so the clients are gone by the time destruction
    // returns.
    for (qint64 pid : qAsConst(pids))
        QVERIFY2(processIsGone(pid), qPrintable(QString("client %1 outlived its server").arg(pid)));

    // The listening side is not the ProxyServer's to end: it stays until the process does.
    QVERIFY(openPeer(port));
}

void TstProxyServer::missingProgramIsNotReported()
{
    ProxyServer server("missing", 0, nullptr);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy closed(&server, &ProxyServer::clientClosed);
    server.createClientApp(QCoreApplication::applicationDirPath() + "/no_such_program", "worker");
    QProcess* process = processesOf(server).at(0);
    // Polled, because failure to start is reported asynchronously.
    QTRY_COMPARE(process->state(), QProcess::NotRunning);
    QCOMPARE(process->error(), QProcess::FailedToStart);
    // A program that never starts causes neither a connection nor a close signal.
    QCOMPARE(connected.size(), 0);
    QCOMPARE(closed.size(), 0);
}

void TstProxyServer::serverTableFindsTheLatestServer()
{
    auto first = std::make_unique<ProxyServer>("Lumora", 0, nullptr);
    // Lookup by name returns the most recently made server of that name. Destroying an older
    // server leaves the newer one's entry in place, and destroying the last one clears it.
    QCOMPARE(ProxyServer::server("Lumora"), first.get());
    auto second = std::make_unique<ProxyServer>("Lumora", 0, nullptr);
    QCOMPARE(ProxyServer::server("Lumora"), second.get());
    first.reset();
    QCOMPARE(ProxyServer::server("Lumora"), second.get());
    second.reset();
    QCOMPARE(ProxyServer::server("Lumora"), nullptr);
}

namespace {
class UpperCasingServer : public ProxyServer
{
public:
    using ProxyServer::ProxyServer;

protected:
    // Called with the client's name and the raw text of each frame after registration. Overriding
    // it replaces JSON parsing entirely, so "not json" arrives untouched.
    void dealrequest(QString clientName, QString context) override
    {
        emit receivedDate(clientName.toUpper(), {{"raw", context}});
    }
};
} // namespace

void TstProxyServer::subclassReplacesTheFrameTreatment()
{
    UpperCasingServer server("subclass", 0, nullptr);
    QSignalSpy received(&server, &ProxyServer::receivedDate);
    auto peer = openPeer(server.serverPort());
    QVERIFY(peer);
    peer->sendTextMessage("worker|1");
    peer->sendTextMessage("not json");
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("WORKER"));
    QCOMPARE(received.at(0).at(1).toMap(), (QVariantMap{{"raw", "not json"}}));
}

void TstProxyServer::strangersMakeWayForStartedClients_data()
{
    QTest::addColumn<int>("maxUnregistered");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("strangersLeft");
    // Cap of 2 with a timeout far beyond the test, so only the cap removes strangers; one is left
    // connected. With a cap of 100 and a 1000 ms timeout the cap never applies, and the timeout
    // drops all six.
    QTest::newRow("connection flood: the limit") << 2 << 600000 << 1;
    QTest::newRow("connection flood: the registration time") << 100 << 1000 << 0;
}

// Strangers who connect and claim the worker's name hold no place for long, and the programs the
// server starts get in and stay in.
void TstProxyServer::strangersMakeWayForStartedClients()
{
    QFETCH(int, maxUnregistered);
    QFETCH(int, timeoutMs);
    QFETCH(int, strangersLeft);

    ProxyServer server("strangers", 0, nullptr);
    // Together with the name claims below, this shows a connecting peer cannot take over a started
    // client's name: "worker" still answers at the end.
    server.acceptOnlyStartedClients();
    server.setMaxUnregistered(maxUnregistered);
    server.setRegistrationTimeout(timeoutMs);
    QSignalSpy connected(&server, &ProxyServer::clientConnected);
    QSignalSpy received(&server, &ProxyServer::receivedDate);
    server.createClientApp(testClientProgram(), "worker");
    QVERIFY(connected.wait(10000));

    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int i = 0; i < 6; ++i) {
        strangers.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(openRawWebSocket(*strangers.back(), server.serverPort()));
        // A client's frames must be masked under the WebSocket protocol, so this is a valid text
        // frame claiming the worker's name.
        strangers.back()->write(maskedFrame(textOpcode, "worker|1"));
    }
    // Launched after the flood, this started client must still get in past the strangers.
    server.createClientApp(testClientProgram(), "other");
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);
    QCOMPARE(connected.at(1).at(0).toString(), QStringLiteral("other"));

    const auto connectedStrangers = [&] {
        return int(std::count_if(strangers.cbegin(), strangers.cend(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        }));
    };
    // The registration timeout plus the shared slack bounds how long the strangers may linger.
    QTRY_COMPARE_WITH_TIMEOUT(connectedStrangers(), strangersLeft, timeoutMs + kTimingSlackMs);
    // The clients are untouched, the first one well past the strangers' time.
    for (const QString& name : {QStringLiteral("worker"), QStringLiteral("other")})
        server.sendData(name, {{"code", "echo"}, {"to", name}});
    // Each client answers its echo, so neither was displaced by a stranger.
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(server.clientCount(), 2);
}

QTEST_GUILESS_MAIN(TstProxyServer)
#include "tst_proxyserver.moc"
