/*
 * Runs a cpp-httplib server on a background thread that serves one byte array under four routes
 * and records each request as a Hit. Handlers run on the server's own threads and share the hits,
 * the fault queue, the stall generation and the stopping flag under m_mutex, with m_wake waking
 * stalls and pauses; chunk size, pause and the range options are atomics read at each write.
 * Faults queued by addFault are taken one per GET of /package as it starts: Drop ends the body at
 * the given offset, and Stall holds it there until releaseStalls or destruction. The destructor
 * wakes every waiter before stopping the server, so blocked content providers return and the
 * thread can be joined.
 */
#include "packageserver.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

PackageServer::PackageServer(const QByteArray& content) : m_content(content), m_server(new httplib::Server)
{
    // A short keep-alive lets the destructor's stop() finish quickly while a client still holds
    // an idle connection.
    m_server->set_keep_alive_timeout(1);
    m_server->Get("/package",
                  [this](const httplib::Request& req, httplib::Response& res) { servePackage(req, res); });
    m_server->Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/package");
        record(req, 302);
    });
    m_server->Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
        record(req, 200);
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](size_t offset, httplib::DataSink& sink) {
                                             // offset counts the bytes already sent, so the body
                                             // ends once it reaches the content size; 8 MiB in 256
                                             // KiB chunks takes 32 writes, then done() on the 33rd
                                             // call.
                                             const qint64 left = m_content.size() - qint64(offset);
                                             if (left <= 0) {
                                                 sink.done();
                                                 return true;
                                             }
                                             const size_t n = size_t(std::min<qint64>(left, m_chunk));
                                             if (!sink.write(m_content.constData() + offset, n))
                                                 return false;
                                             m_bytesSent += qint64(n);
                                             return pause();
                                         });
    });
    m_server->Get("/endless", [this](const httplib::Request& req, httplib::Response& res) {
        record(req, 200);
        res.set_chunked_content_provider(
            "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                // The modulo makes the content repeat, and each write stops at its end: with 1000
                // bytes and 256-byte chunks, offset 768 writes 232 bytes and offset 1000 starts
                // again at 0. The body ends only on a failed write or on stopping.
                const qint64 at = qint64(offset) % m_content.size();
                const size_t n = size_t(std::min<qint64>(m_content.size() - at, m_chunk));
                if (!sink.write(m_content.constData() + at, n))
                    return false;
                m_bytesSent += qint64(n);
                return !stopping();
            });
    });
    // Only 404 is recorded here, which is any path without a route; servePackage records its own
    // 416 itself.
    m_server->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (res.status == 404)
            record(req, 404);
    });
    // Binding before the thread starts makes port() valid as soon as the constructor returns.
    m_port = quint16(m_server->bind_to_any_port("127.0.0.1"));
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that already runs its accept loop; one destroyed before that
    // would never be joined.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool PackageServer::stopping() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

// The flag is set and the waiters woken first: a provider blocked in a stall or a pause would
// otherwise keep its server thread, and stop() and join() could not finish.
PackageServer::~PackageServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    m_thread.join();
}

QString PackageServer::url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void PackageServer::addFault(Fault kind, qint64 afterBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.append({kind, afterBytes});
}

void PackageServer::setChunk(int bytes, int pauseMs)
{
    // Both values are atomics read at each write, so they also change transfers that are already
    // running, from their next write on.
    m_chunk = bytes;
    m_pauseMs = pauseMs;
}

void PackageServer::releaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A stall compares against the generation it saw on entry, so a release frees only the
        // stalls waiting now, a later stall waits for the next release, and spurious wakeups free
        // nothing.
        ++m_stallGeneration;
    }
    m_wake.notify_all();
}

QList<PackageServer::Hit> PackageServer::hits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hits;
}

QStringList PackageServer::packageRanges() const
{
    QStringList ranges;
    for (const Hit& hit : hits()) {
        if (hit.method == "GET" && hit.path == "/package")
            ranges << hit.range;
    }
    return ranges;
}

// The fields are filled before the lock is taken; only the append is done under the mutex.
void PackageServer::record(const httplib::Request& req, int status)
{
    Hit hit;
    hit.method = QString::fromStdString(req.method);
    hit.path = QString::fromStdString(req.path);
    hit.range = QString::fromStdString(req.get_header_value("Range"));
    hit.status = status;
    hit.clientPort = req.remote_port;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hits.append(hit);
}

PackageServer::Pending PackageServer::takeFault()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty queue gives a Pending with kind None, which means no fault.
    return m_faults.isEmpty() ? Pending() : m_faults.takeFirst();
}

bool PackageServer::waitWhileStalled()
{
    // The counter is raised before the mutex is locked, so stalledNow already counts a request
    // that is still waiting for the lock.
    ++m_stalledNow;
    std::unique_lock<std::mutex> lock(m_mutex);
    const int generation = m_stallGeneration;
    m_wake.wait(lock, [&] { return m_stopping || m_stallGeneration != generation; });
    --m_stalledNow;
    return !m_stopping;
}

bool PackageServer::pause()
{
    // A pause of 0 or less sends the next chunk at once; the wait ends early only when the server
    // stops, and then the transfer ends.
    const int ms = m_pauseMs;
    if (ms <= 0)
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopping; });
    return !m_stopping;
}

// With 1000 bytes, "bytes=100-199" gives 206 with "bytes 100-199/1000" and a 100-byte body,
// "bytes=100-" runs to 999, "bytes=900-5000" is clamped to 999, and "bytes=1500-" gives 416.
void PackageServer::servePackage(const httplib::Request& req, httplib::Response& res)
{
    const qint64 total = m_content.size();
    qint64 first = 0;
    qint64 last = total - 1;
    bool partial = false;
    const std::string range = req.get_header_value("Range");
    if (!m_ignoreRange && range.rfind("bytes=", 0) == 0) {
        const std::string bounds = range.substr(6);
        const size_t dash = bounds.find('-');
        first = std::stoll(bounds.substr(0, dash));
        if (dash != std::string::npos && dash + 1 < bounds.size())
            last = std::min(total - 1, qint64(std::stoll(bounds.substr(dash + 1))));
        if (first >= total || first > last) {
            res.status = 416;
            if (!m_bare416)
                res.set_header("Content-Range", "bytes */" + std::to_string(total));
            record(req, 416);
            return;
        }
        partial = true;
    }
    // The ranges are answered here (or ignored on purpose), so the library must not cut the
    // body a second time.
    const_cast<httplib::Request&>(req).ranges.clear();

    // Only a GET takes a queued fault, so other methods leave the queue for the next GET.
    Pending fault = req.method == "GET" ? takeFault() : Pending();
    res.status = partial ? 206 : 200;
    res.set_header("Accept-Ranges", "bytes");
    if (partial) {
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                            std::to_string(total));
    }
    record(req, res.status);
    res.set_content_provider(
        size_t(last - first + 1), "application/octet-stream",
        [this, first, fault](size_t offset, size_t length, httplib::DataSink& sink) mutable {
            // The offset counts within this response's body: after "bytes=1000000-", a fault
            // queued at 500000 hits content byte 1500000. Drop ends the connection; a released
            // Stall clears the fault so the rest flows.
            if (fault.kind != Fault::None && qint64(offset) >= fault.after) {
                if (fault.kind == Fault::Drop || !waitWhileStalled())
                    return false;
                fault.kind = Fault::None;
            }
            qint64 n = std::min<qint64>(qint64(length), m_chunk);
            // The write is cut so that it ends exactly at the fault: with 262144-byte chunks and a
            // fault at 300000, offset 262144 writes 37856 bytes, and the next call meets the
            // fault.
            if (fault.kind != Fault::None)
                n = std::min(n, fault.after - qint64(offset));
            if (!sink.write(m_content.constData() + first + offset, size_t(n)))
                return false;
            m_bytesSent += n;
            return pause();
        });
}
