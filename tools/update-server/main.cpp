#include "platform.h"
#include "serveroptions.h"
#include "updateserver.h"

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char* argv[])
{
    // The signals are taken by sigwait() below; blocked before any thread exists, they never
    // interrupt a request half-way.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-body must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("update-server");
    const ServerOptions options = ServerOptions::fromArguments(QCoreApplication::arguments());
    if (options.exitWithParent)
        platform::endWithParent(); // delivered as SIGTERM, which the loop below takes as a stop
    UpdateServer server(options);
    const int port = server.bind();
    if (port < 0) {
        std::fprintf(stderr,
                     "update-server: cannot listen on %s (or the TLS certificate and key are unusable)\n",
                     options.listenAddress.c_str());
        return 1;
    }

    std::printf("listening on %s:%d\n", options.listenAddress.c_str(), port);
    std::fflush(stdout);
    std::thread serving([&server] { server.run(); });
    // httplib ignores stop() until its loop runs; a signal meanwhile stays pending for sigwait().
    while (!server.isRunning() && !server.hasFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    serving.join();
    return 0;
}
