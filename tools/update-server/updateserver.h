#pragma once

#include "serveroptions.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The reference update server: the signed update query, the packages with byte ranges, and the
// faults that tests ask for. Requests run on httplib's worker threads.
class UpdateServer
{
public:
    explicit UpdateServer(ServerOptions options);

    // Binds to 127.0.0.1; returns the port, or -1 when it cannot listen.
    int bind();
    // Serves until stop() is called from another thread.
    void run();
    void stop();
    bool isRunning() const { return m_server->is_running(); }
    bool hasFinished() const { return m_finished; }

private:
    void handleUpdate(const httplib::Request& req, httplib::Response& res);
    void handlePackage(const httplib::Request& req, httplib::Response& res);
    void logRequest(const httplib::Request& req, const httplib::Response& res);

    std::string description() const;
    bool faultsApplyTo(const std::string& path) const;
    // Counts one faulted request against --fault-times; false once they are used up.
    bool takeFault();
    // Waits for the given time; false when the server is stopping meanwhile.
    bool pause(std::chrono::milliseconds duration);
    // Holds a package body back until --rate allows the given number of its bytes, counted from
    // its start; false when the server is stopping meanwhile.
    bool waitForRate(std::chrono::steady_clock::time_point bodyStart, int64_t bytes);
    void printLine(const std::string& line);

    const ServerOptions m_options;
    // An httplib::SSLServer when the options ask for TLS.
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::atomic<bool> m_finished{false};

    std::atomic<int64_t> m_faultsUsed{0};
    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
    std::mutex m_outputMutex;
};
