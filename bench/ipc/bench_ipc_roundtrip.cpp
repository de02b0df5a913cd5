// Round trips per second of a small message between a ProxyServer and a ProxyClient in two
// processes, against a bare QWebSocket echo between two processes measured in the same run.
// The program is its own peer: started with --bare-echo it echoes raw frames, started through
// createClientApp with --ipc-echo as third argument it echoes through a ProxyClient.
// A second figure compares the layer with a bare echo whose two ends also read and write every
// message as JSON maps: what separates those two is the layer's own routing, not the JSON.
#include "messageformat.h"
#include "proxyclient.h"
#include "proxyserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QProcess>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int warmUpRoundTrips = 500;
constexpr int measureMs = 2000;
constexpr int rounds = 3;
constexpr int setUpTimeoutMs = 10000;

const QVariantMap sampleMessage{
    {"code", "downloadProgress"}, {"bytesReceived", 1048576.0}, {"bytesTotal", 7340032.0}};

int runBareEcho(const QString& url, bool convertJson)
{
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& text) {
        socket.sendTextMessage(convertJson ? mapToJsonText(jsonTextToMap(text)) : text);
    });
    QObject::connect(&socket, &QWebSocket::disconnected, qApp, &QCoreApplication::quit);
    socket.open(QUrl(url));
    return QCoreApplication::exec();
}

int runIpcEcho(const QString& name, const QString& url)
{
    ProxyClient client(QUrl(url), name, nullptr);
    QObject::connect(&client, &ProxyClient::closed, qApp, &QCoreApplication::quit);
    QObject::connect(&client, &ProxyClient::receivedDate, &client, [&](const QVariantMap& message) {
        if (message.value("code").toString() == QLatin1String("quit"))
            QCoreApplication::quit();
        else
            client.sendData(message);
    });
    return QCoreApplication::exec();
}

// Counts round trips: `send` starts the next one; the caller calls onReply for each echo. The
// loop ends once `measureMs` have passed after the warm-up.
struct RoundTripCounter
{
    std::function<void()> send;
    QEventLoop loop;
    QElapsedTimer clock;
    int done = 0;
    int counted = 0;
    double rate = 0;

    void onReply()
    {
        if (++done == warmUpRoundTrips)
            clock.start();
        if (done > warmUpRoundTrips) {
            ++counted;
            if (clock.elapsed() >= measureMs) {
                rate = counted * 1000.0 / double(clock.nsecsElapsed() / 1e6);
                loop.quit();
                return;
            }
        }
        send();
    }
};

bool runLoop(QEventLoop& loop)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(setUpTimeoutMs + measureMs * 2);
    loop.exec();
    return !timedOut;
}

double measureBare(bool convertJson)
{
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const QString text = mapToJsonText(sampleMessage);
    RoundTripCounter counter;
    QWebSocket* peer = nullptr;
    counter.send = [&] { peer->sendTextMessage(convertJson ? mapToJsonText(sampleMessage) : text); };
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString& reply) {
            if (convertJson && jsonTextToMap(reply).isEmpty())
                return;
            counter.onReply();
        });
        counter.send();
    });

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--bare-echo", serverUrlForPort(server.serverPort())});
    const bool ok = runLoop(counter.loop);
    if (peer)
        peer->close();
    if (!child.waitForFinished(3000))
        child.kill();
    child.waitForFinished(3000);
    return ok ? counter.rate : 0;
}

double measureIpc()
{
    auto server = std::make_unique<ProxyServer>(QStringLiteral("bench"), 0, nullptr);
    RoundTripCounter counter;
    counter.send = [&] { server->sendData("bench", sampleMessage); };
    QObject::connect(server.get(), &ProxyServer::clientConnected, server.get(), [&] { counter.send(); });
    QObject::connect(server.get(), &ProxyServer::receivedDate, server.get(),
                     [&](const QString&, const QVariantMap&) { counter.onReply(); });
    server->createClientApp(QCoreApplication::applicationFilePath(), "bench", "--ipc-echo");
    const bool ok = runLoop(counter.loop);
    server->sendData("bench", {{"code", "quit"}});
    QEventLoop settle;
    QObject::connect(server.get(), &ProxyServer::clientClosed, &settle, &QEventLoop::quit);
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();
    return ok ? counter.rate : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--bare-echo"))
        return runBareEcho(arguments.value(2), false);
    if (arguments.value(1) == QLatin1String("--bare-json-echo"))
        return runBareEcho(arguments.value(2), true);
    if (arguments.value(3) == QLatin1String("--ipc-echo"))
        return runIpcEcho(arguments.value(1), arguments.value(2));

    // Interleaved so that a change in machine load touches every figure alike.
    std::vector<double> bare, bareJson, ipc;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(measureBare(false));
        bareJson.push_back(measureBare(true));
        ipc.push_back(measureIpc());
        std::fprintf(stderr, "round %d: bare %.0f rt/s, bare with JSON %.0f rt/s, ipc %.0f rt/s\n", round + 1,
                     bare.back(), bareJson.back(), ipc.back());
    }
    const double baseline = median(bare);
    const double jsonBaseline = median(bareJson);
    const double value = median(ipc);
    if (baseline <= 0 || jsonBaseline <= 0 || value <= 0) {
        std::fprintf(stderr, "a measurement did not complete\n");
        return 1;
    }
    std::printf(
        "RESULT name=ipc round trips per second;value=%.0f;unit=rt/s;baseline=%.0f;ratio=%.3f;target=>=0.8\n",
        value, baseline, value / baseline);
    std::printf("RESULT name=ipc round trips per second vs bare echo with JSON maps;value=%.0f;unit=rt/s;"
                "baseline=%.0f;ratio=%.3f;target=>=0.9\n",
                value, jsonBaseline, value / jsonBaseline);
    return 0;
}
