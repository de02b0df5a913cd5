/*
 * Runs a cpp-httplib server on a background thread. Its handlers answer with endless bodies,
 * redirect loops, arbitrary statuses or HTML, and it counts requests and sent bytes in atomics
 * that the test thread reads. The constructor binds a free port, starts the accept loop and waits
 * until it runs. The destructor sets m_stopping before stopping the server, so the endless body
 * ends and that end is not counted as a client close.
 */
#include "hostileupdateserver.h"

#include <httplib.h>

#include <chrono>

namespace {

// A JSON-looking start, so that nothing but the size can tell the body is not an answer.
const std::string kPiece = "{\"What's News\":\"" + std::string(64 * 1024, 'x');

} // namespace

HostileUpdateServer::HostileUpdateServer() : m_server(new httplib::Server)
{
    m_server->set_keep_alive_timeout(1);
    const auto endless = [this](size_t, httplib::DataSink& sink) {
        // Returning false ends the body, either on shutdown or when the write fails because the
        // client has gone; each 64 KiB piece is counted only after it is written.
        if (m_stopping || !sink.write(kPiece.data(), kPiece.size()))
            return false;
        m_bodyBytesSent += qint64(kPiece.size());
        return true;
    };
    // The body never ends by itself, so it ends unsuccessfully once the client has gone.
    const auto ended = [this](bool success) {
        if (!success && !m_stopping)
            ++m_closedByClient;
    };
    m_server->Get("/endless", [this, endless, ended](const httplib::Request&, httplib::Response& res) {
        ++m_endlessRequests;
        res.set_chunked_content_provider("application/json", endless, ended);
    });
    m_server->Get("/self", [this](const httplib::Request& req, httplib::Response& res) {
        ++m_selfRequests;
        // The target keeps both path and query, so the client is sent to the very same URL again.
        res.set_redirect("http://127.0.0.1:" + std::to_string(m_port) + req.target, 301);
    });
    m_server->Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The number in the path becomes the status: /status/503 answers 503 with the same
        // no-update body.
        res.status = std::stoi(req.matches[1]);
        res.set_content("{\"NeedUpdate\":0}", "application/json");
    });
    m_server->Get("/html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
    });
    m_server->Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
        ++m_elsewhereRequests;
        res.set_redirect(m_redirectTarget, 301);
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that already runs its accept loop.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HostileUpdateServer::~HostileUpdateServer()
{
    m_stopping = true;
    m_server->stop();
    m_thread.join();
}

QString HostileUpdateServer::url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void HostileUpdateServer::setRedirectTarget(const QString& target)
{
    m_redirectTarget = target.toStdString();
}

int HostileUpdateServer::requests(const QString& path) const
{
    if (path == "/endless")
        return m_endlessRequests;
    if (path == "/self")
        return m_selfRequests;
    if (path == "/elsewhere")
        return m_elsewhereRequests;
    // /status and /html are not counted, so they read 0 here.
    return 0;
}
