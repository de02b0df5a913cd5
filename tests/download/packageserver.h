#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// An HTTP server on 127.0.0.1 (port chosen by the system) that serves one package with byte
// ranges from a background thread, records every request, and misbehaves on request so that a
// test controls each fault exactly.
//   /package   the content, with single byte ranges ("bytes=a-" and "bytes=a-b")
//   /chunked   the content without a length (chunked transfer, ranges ignored)
//   /redirect  302 to /package
//   /endless   the content over and over without a length, until the client goes away
// Any other path answers 404.
class PackageServer
{
public:
    enum class Fault
    {
        None,
        Drop,  // close the connection after the given number of body bytes
        Stall, // stop sending after the given number of body bytes until releaseStalls()
    };

    struct Hit
    {
        QString method;
        QString path;
        QString range; // the Range header as sent, empty without one
        int status = 0;
        int clientPort = 0; // the client's end of the connection that carried it
    };

    // The content is not copied: it must outlive the server (QByteArray::fromRawData over a
    // mapped file is fine).
    explicit PackageServer(const QByteArray& content);
    ~PackageServer();
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    quint16 port() const { return m_port; }
    QString url(const QString& path = "/package") const;

    // Each GET of /package that starts after this call takes the next queued fault.
    void addFault(Fault kind, qint64 afterBytes);
    void setIgnoreRange(bool ignore) { m_ignoreRange = ignore; }
    // Answers an unsatisfiable range with 416 but without "Content-Range: bytes */total".
    void setBare416(bool bare) { m_bare416 = bare; }
    // Size of each write into the socket, and a pause after each (0: none) to pace a transfer.
    void setChunk(int bytes, int pauseMs = 0);
    void releaseStalls();

    QList<Hit> hits() const;
    // The Range headers of the GET requests of /package, in order ("" for none).
    QStringList packageRanges() const;
    // Body bytes handed to the network so far, over all requests.
    qint64 bytesSent() const { return m_bytesSent; }
    // Requests now held by a stall.
    int stalledNow() const { return m_stalledNow; }

private:
    struct Pending
    {
        Fault kind = Fault::None;
        qint64 after = 0;
    };

    void servePackage(const httplib::Request& req, httplib::Response& res);
    void record(const httplib::Request& req, int status);
    Pending takeFault();
    bool waitWhileStalled();
    bool pause();
    bool stopping() const;

    QByteArray m_content;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<Hit> m_hits;
    QList<Pending> m_faults;
    int m_stallGeneration = 0;
    bool m_stopping = false;

    std::atomic<bool> m_ignoreRange{false};
    std::atomic<bool> m_bare416{false};
    std::atomic<int> m_chunk{256 * 1024};
    std::atomic<int> m_pauseMs{0};
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<int> m_stalledNow{0};
};
