#include "updateserver.h"

#include "querysignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QUrlQuery>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace {

// What the log line of one request needs beyond what httplib keeps: the body bytes a content
// provider really sent, the fault that hit it, and whether its line has already been printed
// (a stall is reported when it begins, not when the server finally closes the connection).
struct RequestNote
{
    int64_t bytes = 0;
    bool streamed = false;
    bool faultCounted = false;
    bool logged = false;
    std::string fault;
};

// httplib runs a request, its content provider and the logger on one worker thread, one request
// after the other, so a thread-local note follows a request from the first handler to its log line.
thread_local std::shared_ptr<RequestNote> t_note;

RequestNote& note()
{
    if (!t_note)
        t_note = std::make_shared<RequestNote>();
    return *t_note;
}

std::string rangeText(const httplib::Request& req)
{
    return req.has_header("Range") ? req.get_header_value("Range") : std::string("-");
}

std::string queryOf(const std::string& target)
{
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark);
}

std::string readFile(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fileMd5(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex().toStdString();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

UpdateServer::UpdateServer(ServerOptions options)
    : m_options(std::move(options)),
      m_server(m_options.tlsCert.empty() ? std::make_unique<httplib::Server>()
                                         : std::make_unique<httplib::SSLServer>(m_options.tlsCert.c_str(),
                                                                                m_options.tlsKey.c_str()))
{
    // Stalled responses hold their worker thread until the server stops; leave room for them.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // One request per connection: an idle keep-alive connection would hold the server's stop for
    // the whole keep-alive time-out.
    m_server->set_keep_alive_max_count(1);

    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        t_note = std::make_shared<RequestNote>();
        if (m_options.delayMs > 0 && faultsApplyTo(req.path) && takeFault()) {
            note().fault = "delay";
            if (!pause(std::chrono::milliseconds(m_options.delayMs))) {
                res.status = 503;
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Get("/update",
                  [this](const httplib::Request& req, httplib::Response& res) { handleUpdate(req, res); });
    if (!m_options.redirectsElsewhere()) {
        m_server->Get(m_options.redirectTo, [this](const httplib::Request& req, httplib::Response& res) {
            handleUpdate(req, res);
        });
    }
    m_server->Get("/packages/(.+)",
                  [this](const httplib::Request& req, httplib::Response& res) { handlePackage(req, res); });
    m_server->set_logger(
        [this](const httplib::Request& req, const httplib::Response& res) { logRequest(req, res); });
}

int UpdateServer::bind()
{
    // An SSLServer whose certificate or key could not be loaded is not valid and never listens.
    if (!m_server->is_valid())
        return -1;
    if (m_options.port == 0)
        m_port = m_server->bind_to_any_port(m_options.listenAddress);
    else if (m_server->bind_to_port(m_options.listenAddress, m_options.port))
        m_port = m_options.port;
    return m_port;
}

void UpdateServer::run()
{
    printLine("listening on " + m_options.listenAddress + ":" + std::to_string(m_port));
    m_server->listen_after_bind();
    m_finished = true;
}

void UpdateServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCondition.notify_all();
    m_server->stop();
}

void UpdateServer::handleUpdate(const httplib::Request& req, httplib::Response& res)
{
    const std::string query = queryOf(req.target);
    if (req.path == "/update" && m_options.redirectStatus != 0) {
        const std::string location =
            m_options.redirectsElsewhere()
                ? m_options.redirectTo + query
                : "http://127.0.0.1:" + std::to_string(m_port) + m_options.redirectTo + query;
        res.status = m_options.redirectStatus;
        res.set_header("Location", location);
        res.set_content("Moved to " + location + "\n", "text/plain");
        return;
    }

    // The updater sends its values unencoded and QUrl encodes what must be; decode them the same
    // way, leaving "+" alone, so that the signature is recomputed over the values it signed.
    const QUrlQuery items(QString::fromStdString(query.empty() ? query : query.substr(1)));
    const auto item = [&items](const char* key) {
        return items.queryItemValue(key, QUrl::FullyDecoded).toStdString();
    };
    if (!items.hasQueryItem("verify")) {
        res.status = 403;
        res.set_content("verify is missing\n", "text/plain");
        return;
    }
    if (item("verify") != querySignature(item("lang"), item("pid"), item("platform"), item("v"))) {
        res.status = 403;
        res.set_content("verify does not match the query\n", "text/plain");
        return;
    }

    bool ok = true;
    std::string body = "{\"NeedUpdate\":0}\n";
    if (!m_options.descriptionFile.empty()) {
        body = readFile(m_options.descriptionFile, &ok);
        if (!ok) {
            res.status = 500;
            res.set_content("cannot read " + m_options.descriptionFile + "\n", "text/plain");
            return;
        }
    }
    replaceAll(body, "{{server}}",
               std::string(m_options.tlsCert.empty() ? "http" : "https") + "://" + m_options.listenAddress +
                   ":" + std::to_string(m_port));
    for (auto at = body.find("{{md5:"); at != std::string::npos; at = body.find("{{md5:", at)) {
        const auto end = body.find("}}", at);
        if (end == std::string::npos)
            break;
        const std::string name = body.substr(at + 6, end - at - 6);
        const std::string digest = fileMd5(m_options.packagesDir + "/" + name);
        body.replace(at, end + 2 - at, digest);
        at += digest.size();
    }
    res.status = 200;
    res.set_content(body, "application/json");
}

void UpdateServer::handlePackage(const httplib::Request& req, httplib::Response& res)
{
    const std::string name = req.matches[1];
    const std::string path = m_options.packagesDir + "/" + name;
    struct stat info = {};
    if (m_options.packagesDir.empty() || name.find("..") != std::string::npos ||
        ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        res.status = 404;
        res.set_content("no such package\n", "text/plain");
        return;
    }
    const int64_t size = info.st_size;
    const bool faulty = faultsApplyTo(req.path);

    // The range is worked out here rather than by httplib, whose own handling answers a range
    // past the end with a 206 and a nonsensical length; emptying req.ranges keeps it from
    // applying the range a second time.
    int64_t first = 0;
    int64_t last = size - 1;
    bool partial = false;
    if (faulty && m_options.ignoreRange && req.has_header("Range") && takeFault()) {
        note().fault = "ignore-range";
    } else if (req.ranges.size() == 1) {
        const auto range = req.ranges.front();
        if (range.first < 0) {
            first = std::max<int64_t>(0, size - range.second);
        } else {
            first = range.first;
            if (range.second >= 0)
                last = std::min<int64_t>(range.second, size - 1);
        }
        if (first >= size || (range.first < 0 && range.second == 0)) {
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        partial = true;
    }
    const_cast<httplib::Request&>(req).ranges.clear();

    // The body stops at byte faultAt of the file when a stall or drop applies to it; a request
    // that begins at or past that byte (a resumption) is served whole.
    int64_t faultAt = -1;
    std::string faultKind;
    for (const auto& [threshold, kind] : {std::pair<int64_t, const char*>{m_options.dropAfter, "drop"},
                                          std::pair<int64_t, const char*>{m_options.stallAfter, "stall"}}) {
        if (threshold > first && threshold <= last && (faultAt < 0 || threshold < faultAt)) {
            faultAt = threshold;
            faultKind = kind;
        }
    }
    if (faultAt >= 0 && !(faulty && takeFault()))
        faultAt = -1;

    res.status = partial ? 206 : 200;
    if (partial)
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                            std::to_string(size));
    res.set_header("Accept-Ranges", "bytes");

    auto requestNote = t_note;
    requestNote->streamed = true;
    const std::string requestLine = req.method + " " + req.target + " range=" + rangeText(req);
    const int status = res.status;
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    const int64_t rate = m_options.rateBytesPerSecond;
    auto bodyStart = std::make_shared<std::chrono::steady_clock::time_point>();
    res.set_content_provider(size_t(last - first + 1), "application/octet-stream",
                             [=](size_t offset, size_t length, httplib::DataSink& sink) {
                                 const int64_t position = first + int64_t(offset);
                                 if (faultAt >= 0 && position >= faultAt) {
                                     requestNote->fault = faultKind;
                                     requestNote->logged = true;
                                     printLine(requestLine + " status=" + std::to_string(status) + " bytes=" +
                                               std::to_string(requestNote->bytes) + " fault=" + faultKind);
                                     if (faultKind == "stall")
                                         pause(std::chrono::hours(24 * 365));
                                     return false;
                                 }
                                 int64_t chunk = std::min<int64_t>(int64_t(length), 64 * 1024);
                                 if (faultAt >= 0)
                                     chunk = std::min<int64_t>(chunk, faultAt - position);
                                 if (rate > 0)
                                     chunk = std::min<int64_t>(chunk, std::max<int64_t>(1, rate / 10));
                                 std::string buffer(size_t(chunk), '\0');
                                 file->seekg(position);
                                 if (!file->read(&buffer[0], chunk))
                                     return false;
                                 if (rate > 0) {
                                     if (offset == 0)
                                         *bodyStart = std::chrono::steady_clock::now();
                                     if (!waitForRate(*bodyStart, int64_t(offset) + chunk))
                                         return false;
                                 }
                                 if (!sink.write(buffer.data(), buffer.size()))
                                     return false;
                                 requestNote->bytes += chunk;
                                 return true;
                             });
}

void UpdateServer::logRequest(const httplib::Request& req, const httplib::Response& res)
{
    const auto requestNote = t_note ? t_note : std::make_shared<RequestNote>();
    t_note.reset();
    if (requestNote->logged)
        return;
    const int64_t bytes = requestNote->streamed ? requestNote->bytes : int64_t(res.body.size());
    std::string line = req.method + " " + req.target + " range=" + rangeText(req) +
                       " status=" + std::to_string(res.status) + " bytes=" + std::to_string(bytes);
    if (!requestNote->fault.empty())
        line += " fault=" + requestNote->fault;
    printLine(line);
}

bool UpdateServer::faultsApplyTo(const std::string& path) const
{
    const auto& paths = m_options.faultPaths;
    return paths.empty() || std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool UpdateServer::takeFault()
{
    RequestNote& current = note();
    if (current.faultCounted)
        return true;
    if (m_options.faultTimes >= 0 && m_faultsUsed.fetch_add(1) >= m_options.faultTimes)
        return false;
    current.faultCounted = true;
    return true;
}

bool UpdateServer::pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return !m_stopCondition.wait_for(lock, duration, [this] { return m_stopping; });
}

bool UpdateServer::waitForRate(std::chrono::steady_clock::time_point bodyStart, int64_t bytes)
{
    // A chunk leaves no earlier than the rate allows for every byte up to its end, so a body of
    // N bytes takes at least N / rate whatever the sizes of its chunks.
    const std::chrono::duration<double> due(double(bytes) / double(m_options.rateBytesPerSecond));
    const auto deadline = bodyStart + std::chrono::ceil<std::chrono::steady_clock::duration>(due);
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        if (!pause(std::chrono::ceil<std::chrono::milliseconds>(deadline - now)))
            return false;
    }
    return true;
}

void UpdateServer::printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    std::cout << line << std::endl;
}
