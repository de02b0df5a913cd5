#pragma once

#include "serverfault.h"
#include "serveroptions.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The reference update server: the signed update query, the packages with byte ranges, and the
// faults that tests ask for, either standing (the options) or queued request by request. Requests
// run on httplib's worker threads; the update-server program and the tests' in-process fixture
// run the same class.
class UpdateServer
{
public:
    explicit UpdateServer(ServerOptions options);

    // Where the request lines go, one at a time, from the worker threads (standard output when
    // not set). Set before run().
    void setOutput(std::function<void(const std::string& line)> output) { m_output = std::move(output); }

    // Binds to the options' address; returns the port, or -1 when it cannot listen.
    int bind();
    // Serves until stop() is called from another thread.
    void run();
    void stop();
    bool isRunning() const { return m_server->is_running(); }
    bool hasFinished() const { return m_finished; }

    // The next GET for this exact path (no query) takes this fault; a path's faults are taken in
    // the order they were queued, one per request. They come on top of the standing ones.
    void queueFault(const std::string& path, const ServerFault& fault);
    // Lets the responses held by a stall go on with the rest of their bodies.
    void releaseStalls();

    // One request as it was answered, in the order the requests came; one is listed once its status
    // is known: when its body starts, or else when it is done.
    struct Hit
    {
        std::string method;
        std::string path;
        std::string range; // the Range header as sent, empty without one
        int status = 0;
        int clientPort = 0; // the client's end of the connection that carried it
    };
    std::vector<Hit> hits() const;

    // Requests for this exact path received so far, counted on arrival.
    int64_t requestsFor(const std::string& path) const;
    // Body bytes handed to the network so far, over all requests.
    int64_t bodyBytesSent() const { return m_bodyBytesSent; }
    // Bodies that ended because the client went away before their end.
    int64_t bodiesCutByClient() const { return m_bodiesCutByClient; }
    // Responses now held by a stall.
    int stalledNow() const { return m_stalledNow; }

private:
    // How a body is cut or paced: after `cutAfter` of its bytes (-1: never) it is dropped or
    // stalled, and `rate` (bytes a second, 0: no limit) paces it.
    struct BodyFaults
    {
        int64_t cutAfter = -1;
        std::string cutKind;
        int64_t rate = 0;
    };
    // Reads `length` bytes of the body's source at `position` into `out`.
    using BodySource = std::function<bool(int64_t position, char* out, int64_t length)>;

    httplib::Server::HandlerResponse takeQueuedFault(const httplib::Request& req, httplib::Response& res);
    void handleUpdate(const httplib::Request& req, httplib::Response& res);
    // Adds the stored envelope to a "no update" answer; false when the file cannot be used.
    bool withSignedDescription(std::string* body) const;
    void handlePackage(const httplib::Request& req, httplib::Response& res);
    void logRequest(const httplib::Request& req, const httplib::Response& res);
    // Gives the request's hit its status, once.
    void answered(int status);
    // Serves bytes [first, first + length) of the source with the request's body faults.
    void setBody(const httplib::Request& req, httplib::Response& res, int64_t first, int64_t length,
                 const std::string& contentType, BodySource source, BodyFaults faults);
    void setEndlessBody(httplib::Response& res, int64_t rate);

    std::string baseUrl() const;
    std::string description() const;
    bool faultsApplyTo(const std::string& path) const;
    // Counts one faulted request against --fault-times; false once they are used up.
    bool takeFault();
    // Waits for the given time; false when the server is stopping meanwhile.
    bool pause(std::chrono::steady_clock::duration duration);
    // Waits until releaseStalls() or stop(); false when the server is stopping.
    bool waitWhileStalled();
    bool stopping();
    // Holds a paced body back until `rate` allows the given number of its bytes, counted from its
    // start; false when the server is stopping meanwhile.
    bool waitForRate(std::chrono::steady_clock::time_point bodyStart, int64_t bytes, int64_t rate);
    void printLine(const std::string& line);

    const ServerOptions m_options;
    // An httplib::SSLServer when the options ask for TLS.
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::atomic<bool> m_finished{false};
    std::function<void(const std::string&)> m_output;

    std::atomic<int64_t> m_faultsUsed{0};
    std::atomic<int64_t> m_bodyBytesSent{0};
    std::atomic<int64_t> m_bodiesCutByClient{0};
    std::atomic<int> m_stalledNow{0};

    mutable std::mutex m_queueMutex;
    std::map<std::string, std::deque<ServerFault>> m_queuedFaults;
    std::map<std::string, int64_t> m_arrivals;
    std::vector<Hit> m_hits;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
    int m_stallGeneration = 0;
    std::mutex m_outputMutex;
};
