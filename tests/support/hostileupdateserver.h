#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// An update server on 127.0.0.1 (port chosen by the system), run on a background thread, that
// answers the way a hostile or broken server would, one kind of answer per path:
//   /endless   200 whose body never ends, written as fast as the client takes it
//   /self      301 to itself
//   /elsewhere 301 to the address set with setRedirectTarget()
//   /status/N  status N with a body that would read as "no update"
//   /html      200 with a web page instead of an update description
// It counts what it sent and notices when the client closes the connection.
class HostileUpdateServer
{
public:
    HostileUpdateServer();
    ~HostileUpdateServer();
    HostileUpdateServer(const HostileUpdateServer&) = delete;
    HostileUpdateServer& operator=(const HostileUpdateServer&) = delete;

    QString url(const QString& path) const;
    void setRedirectTarget(const QString& target);

    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int requests(const QString& path) const;
    // Bodies the server stopped writing because the client had closed the connection.
    int closedByClient() const { return m_closedByClient; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_redirectTarget;
    std::atomic<qint64> m_bodyBytesSent{0};
    std::atomic<int> m_endlessRequests{0};
    std::atomic<int> m_selfRequests{0};
    std::atomic<int> m_elsewhereRequests{0};
    std::atomic<int> m_closedByClient{0};
    std::atomic<bool> m_stopping{false};
};
