// Round trips per second of a small message between a ProxyServer and a ProxyClient in two
// processes, against a bare QWebSocket echo between two processes whose two ends also write and
// read every message as JSON maps, measured in the same run: what separates the two is the
// layer's own routing and registration, not the JSON every peer has to convert anyway.
// The program is its own peer: started with --bare-json-echo it echoes through a bare QWebSocket,
// started through createClientApp with --ipc-echo as third argument it echoes through a
// ProxyClient.
//
// Both peers are started once and stay connected; short measuring windows then take turns among
// them many times, so that load from other programs on the machine touches both figures alike.
// The figure of each kind is its best window: the cost of the path itself, without the waits
// for a busy CPU.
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
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int warmUpRoundTrips = 200;
constexpr int windowMs = 300;
constexpr int windows = 15;
constexpr int setUpTimeoutMs = 10000;

const QVariantMap sampleMessage{
    {"code", "downloadProgress"}, {"bytesReceived", 1048576.0}, {"bytesTotal", 7340032.0}};

int runBareJsonEcho(const QString& url)
{
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& text) {
        socket.sendTextMessage(mapToJsonText(jsonTextToMap(text)));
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

// One echo peer and the round trips measured over it. `send` starts a round trip, and whoever
// receives the echo calls onReply.
struct Channel
{
    std::function<void()> send;
    bool ready = false;
    QEventLoop* loop = nullptr;
    QElapsedTimer clock;
    int done = 0;
    double rate = 0;
    std::vector<double> rates;

    void onReply()
    {
        if (!loop)
            return;
        if (++done == warmUpRoundTrips)
            clock.start();
        if (done > warmUpRoundTrips && clock.elapsed() >= windowMs) {
            rate = (done - warmUpRoundTrips) * 1e9 / double(clock.nsecsElapsed());
            loop->quit();
            return;
        }
        send();
    }
};

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

bool measureWindow(Channel& channel)
{
    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(setUpTimeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    channel.loop = &loop;
    channel.done = 0;
    channel.send();
    loop.exec();
    channel.loop = nullptr;
    if (timedOut)
        return false;
    channel.rates.push_back(channel.rate);
    return true;
}

// A bare QWebSocketServer and its echo process; both ends convert every message as the layer
// does.
struct BareJsonPeer
{
    QWebSocketServer server{QStringLiteral("bench"), QWebSocketServer::NonSecureMode};
    QWebSocket* socket = nullptr;
    QProcess process;
    Channel channel;

    BareJsonPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        channel.send = [this] { socket->sendTextMessage(mapToJsonText(sampleMessage)); };
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& reply) {
                if (jsonTextToMap(reply).isEmpty())
                    return;
                channel.onReply();
            });
            channel.ready = true;
        });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {"--bare-json-echo", serverUrlForPort(server.serverPort())});
    }
    ~BareJsonPeer()
    {
        if (socket)
            socket->close();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
};

// A ProxyServer and the echo client it starts.
struct IpcPeer
{
    std::unique_ptr<ProxyServer> server = std::make_unique<ProxyServer>(QStringLiteral("bench"), 0, nullptr);
    Channel channel;

    IpcPeer()
    {
        channel.send = [this] { server->sendData("bench", sampleMessage); };
        QObject::connect(server.get(), &ProxyServer::clientConnected, server.get(),
                         [this] { channel.ready = true; });
        QObject::connect(server.get(), &ProxyServer::receivedDate, server.get(),
                         [this](const QString&, const QVariantMap&) { channel.onReply(); });
        server->createClientApp(QCoreApplication::applicationFilePath(), "bench", "--ipc-echo");
    }
    ~IpcPeer()
    {
        server->sendData("bench", {{"code", "quit"}});
        waitFor([this] { return server->clientCount() == 0; }, 3000);
    }
};

double best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--bare-json-echo"))
        return runBareJsonEcho(arguments.value(2));
    if (arguments.value(3) == QLatin1String("--ipc-echo"))
        return runIpcEcho(arguments.value(1), arguments.value(2));

    BareJsonPeer bareJson;
    IpcPeer ipc;
    Channel* channels[] = {&bareJson.channel, &ipc.channel};
    if (!waitFor(
            [&] {
                return std::all_of(std::begin(channels), std::end(channels),
                                   [](Channel* c) { return c->ready; });
            },
            setUpTimeoutMs)) {
        std::fprintf(stderr, "the echo peers did not all connect\n");
        return 1;
    }

    for (int window = 0; window < windows; ++window) {
        for (Channel* channel : channels) {
            if (!measureWindow(*channel)) {
                std::fprintf(stderr, "a measuring window did not complete\n");
                return 1;
            }
        }
    }

    std::fprintf(stderr, "best/median rt/s: bare echo with JSON maps %.0f/%.0f, ipc %.0f/%.0f\n",
                 best(bareJson.channel.rates), median(bareJson.channel.rates), best(ipc.channel.rates),
                 median(ipc.channel.rates));
    const double baseline = best(bareJson.channel.rates);
    const double value = best(ipc.channel.rates);
    std::printf("RESULT name=ipc round trips per second vs bare echo with JSON maps;value=%.0f;unit=rt/s;"
                "baseline=%.0f;ratio=%.3f;target=>=0.85\n",
                value, baseline, value / baseline);
    return 0;
}
