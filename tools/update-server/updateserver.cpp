#include "updateserver.h"

#include "querysignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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
    // The fault this request took from the queue, if any.
    bool queued = false;
    ServerFault queuedFault;
    // The request's place in the list of hits, which it takes on arrival.
    size_t hit = SIZE_MAX;
};

// What a body's content provider keeps between its calls.
struct BodyState
{
    int64_t cutAfter = -1;
    std::chrono::steady_clock::time_point started;
    bool begun = false;
    // The body ended for a reason of the server's own: complete, cut by a fault, or stopped.
    bool ended = false;
};

constexpr int64_t kPieceSize = 64 * 1024;

// httplib compresses an "application/json" body for a client that accepts gzip, and its
// compressor holds back a slow body for many seconds. With the charset named the type is not
// one it compresses, so a paced or cut body goes out as it is written.
const char* const kJsonAsWritten = "application/json; charset=utf-8";

// Bytes of a paced body per write: a tenth of the rate, at least one byte.
int64_t pacedPiece(int64_t rate)
{
    return std::max<int64_t>(1, std::min(kPieceSize, rate / 10));
}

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
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            ++m_arrivals[req.path];
            note().hit = m_hits.size();
            m_hits.push_back(Hit{req.method, req.path, req.get_header_value("Range"), 0, req.remote_port});
            auto queue = m_queuedFaults.find(req.path);
            // A downloader asks for the length first; the faults are for the GETs that follow.
            if (req.method == "GET" && queue != m_queuedFaults.end() && !queue->second.empty()) {
                note().queued = true;
                note().queuedFault = queue->second.front();
                queue->second.pop_front();
            }
        }
        if (note().queued && takeQueuedFault(req, res) == httplib::Server::HandlerResponse::Handled)
            return httplib::Server::HandlerResponse::Handled;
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

void UpdateServer::queueFault(const std::string& path, const ServerFault& fault)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queuedFaults[path].push_back(fault);
}

void UpdateServer::releaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        ++m_stallGeneration;
    }
    m_stopCondition.notify_all();
}

int64_t UpdateServer::requestsFor(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    const auto found = m_arrivals.find(path);
    return found == m_arrivals.end() ? 0 : found->second;
}

std::string UpdateServer::baseUrl() const
{
    return std::string(m_options.tlsCert.empty() ? "http" : "https") + "://" + m_options.listenAddress + ":" +
           std::to_string(m_port);
}

httplib::Server::HandlerResponse UpdateServer::takeQueuedFault(const httplib::Request& req,
                                                               httplib::Response& res)
{
    const ServerFault fault = note().queuedFault;
    // A fault's own answer is not cut to the request's range by httplib.
    if (fault.kind == ServerFault::Kind::Status || fault.kind == ServerFault::Kind::Redirect ||
        fault.kind == ServerFault::Kind::Endless)
        const_cast<httplib::Request&>(req).ranges.clear();
    // A drop or a stall is named in the log when it cuts the body, not before.
    if (fault.kind != ServerFault::Kind::Drop && fault.kind != ServerFault::Kind::Stall)
        note().fault = fault.name();
    switch (fault.kind) {
    case ServerFault::Kind::Delay:
        if (!pause(std::chrono::milliseconds(fault.amount))) {
            res.status = 503;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    case ServerFault::Kind::Status:
        // A client that looked at the body alone would read "no update".
        res.status = int(fault.amount);
        res.set_content("{\"NeedUpdate\":0}\n", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    case ServerFault::Kind::Redirect: {
        std::string location = fault.location;
        replaceAll(location, "{{self}}", baseUrl() + req.target);
        res.set_redirect(location, 301);
        return httplib::Server::HandlerResponse::Handled;
    }
    case ServerFault::Kind::Endless:
        res.status = 200;
        setEndlessBody(res, fault.bytesPerSecond);
        return httplib::Server::HandlerResponse::Handled;
    case ServerFault::Kind::Drop:
    case ServerFault::Kind::Stall:
    case ServerFault::Kind::Trickle:
    case ServerFault::Kind::IgnoreRange:
    case ServerFault::Kind::WithoutLength:
        // The body's own handler applies them.
        break;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

bool UpdateServer::withSignedDescription(std::string* body) const
{
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(*body)).object();
    // An answer that offers an update carries its own envelope; only "no update" gets the stored one.
    if (answer.value("NeedUpdate").toVariant().toInt() == 1)
        return true;
    bool ok = true;
    const std::string text = readFile(m_options.signedDescriptionFile, &ok);
    const QJsonObject stored = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    if (!ok || stored.isEmpty())
        return false;
    const QJsonObject envelope =
        stored.contains("SignedDescription") ? stored.value("SignedDescription").toObject() : stored;
    QJsonObject reply = answer;
    reply.insert("NeedUpdate", answer.contains("NeedUpdate") ? answer.value("NeedUpdate") : QJsonValue(0));
    reply.insert("SignedDescription", envelope);
    *body = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return true;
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
    if (item("verify") != querySignature(item("lang"), item("pid"), item("platform"), item("v"),
                                         m_options.signingKey, m_options.organizationWord)) {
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
    if (!m_options.signedDescriptionFile.empty() && !withSignedDescription(&body)) {
        res.status = 500;
        res.set_content("cannot use " + m_options.signedDescriptionFile + "\n", "text/plain");
        return;
    }
    replaceAll(body, "{{server}}", baseUrl());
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
    const ServerFault::Kind kind = note().queuedFault.kind;
    const bool piecewise =
        note().queued && (kind == ServerFault::Kind::Drop || kind == ServerFault::Kind::Stall ||
                          kind == ServerFault::Kind::Trickle || kind == ServerFault::Kind::WithoutLength ||
                          note().queuedFault.bytesPerSecond > 0);
    if (!piecewise) {
        res.set_content(body, "application/json");
        return;
    }
    // A queued fault on the body needs the body written piece by piece.
    auto text = std::make_shared<std::string>(std::move(body));
    setBody(req, res, 0, int64_t(text->size()), kJsonAsWritten,
            [text](int64_t position, char* out, int64_t length) {
                text->copy(out, size_t(length), size_t(position));
                return true;
            },
            {});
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
    const bool ignoreRange = note().queued && note().queuedFault.kind == ServerFault::Kind::IgnoreRange;
    if (ignoreRange || (faulty && m_options.ignoreRange && req.has_header("Range") && takeFault())) {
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

    // The standing stall or drop stops the body at its byte of the file; a request that begins at
    // or past that byte (a resumption) is served whole.
    BodyFaults faults;
    for (const auto& [threshold, kind] : {std::pair<int64_t, const char*>{m_options.dropAfter, "drop"},
                                          std::pair<int64_t, const char*>{m_options.stallAfter, "stall"}}) {
        if (threshold > first && threshold <= last &&
            (faults.cutAfter < 0 || threshold - first < faults.cutAfter)) {
            faults.cutAfter = threshold - first;
            faults.cutKind = kind;
        }
    }
    if (faults.cutAfter >= 0 && !(faulty && takeFault()))
        faults = BodyFaults();
    // --rate is not a fault: it paces every package body, so that a download can be watched.
    faults.rate = m_options.rateBytesPerSecond;

    res.status = partial ? 206 : 200;
    if (partial)
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                            std::to_string(size));
    res.set_header("Accept-Ranges", "bytes");

    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    setBody(
        req, res, first, last - first + 1, "application/octet-stream",
        [file](int64_t position, char* out, int64_t length) {
            file->seekg(position);
            return bool(file->read(out, length));
        },
        faults);
}

void UpdateServer::setBody(const httplib::Request& req, httplib::Response& res, int64_t first, int64_t length,
                           const std::string& contentType, BodySource source, BodyFaults faults)
{
    if (note().queued) {
        const ServerFault& fault = note().queuedFault;
        if (fault.kind == ServerFault::Kind::Drop || fault.kind == ServerFault::Kind::Stall) {
            faults.cutAfter = fault.amount;
            faults.cutKind = fault.name();
        }
        if (fault.bytesPerSecond > 0)
            faults.rate = fault.bytesPerSecond;
    }

    answered(res.status);
    auto requestNote = t_note;
    requestNote->streamed = true;
    auto state = std::make_shared<BodyState>();
    // An empty body is over before it begins; its provider is never called.
    state->ended = length == 0;
    // httplib gives a content provider no word when its client goes; the provider simply is not
    // called again. So a body that is dropped without having ended is one its client left.
    const auto releaser = [this, state, head = req.method == "HEAD"](bool) {
        if (!head && !state->ended && !stopping())
            ++m_bodiesCutByClient;
    };
    // Reads the piece at `sent` from the source and hands it to the client; false ends the body.
    const auto sendPiece = [this, source, first, state, requestNote](int64_t sent, int64_t chunk,
                                                                     httplib::DataSink& sink) {
        std::string buffer(size_t(chunk), '\0');
        if (!source(first + sent, &buffer[0], chunk)) {
            state->ended = true;
            return false;
        }
        if (!sink.write(buffer.data(), buffer.size()))
            return false;
        requestNote->bytes += chunk;
        m_bodyBytesSent += chunk;
        return true;
    };
    if (note().queued && note().queuedFault.kind == ServerFault::Kind::WithoutLength) {
        res.set_chunked_content_provider(
            contentType,
            [=](size_t offset, httplib::DataSink& sink) {
                const int64_t sent = int64_t(offset);
                if (sent >= length) {
                    state->ended = true;
                    sink.done();
                    return true;
                }
                return sendPiece(sent, std::min(kPieceSize, length - sent), sink);
            },
            releaser);
        return;
    }
    const std::string requestLine = req.method + " " + req.target + " range=" + rangeText(req);
    const int status = res.status;
    state->cutAfter = faults.cutAfter;
    const std::string cutKind = faults.cutKind;
    const int64_t rate = faults.rate;
    res.set_content_provider(
        size_t(length), contentType,
        [=](size_t offset, size_t available, httplib::DataSink& sink) {
            const int64_t sent = int64_t(offset);
            if (state->cutAfter >= 0 && sent >= state->cutAfter) {
                if (!requestNote->logged) {
                    requestNote->fault = cutKind;
                    requestNote->logged = true;
                    printLine(requestLine + " status=" + std::to_string(status) +
                              " bytes=" + std::to_string(requestNote->bytes) + " fault=" + cutKind);
                }
                if (cutKind != "stall" || !waitWhileStalled()) {
                    state->ended = true;
                    return false;
                }
                state->cutAfter = -1;
            }
            int64_t chunk = std::min<int64_t>(int64_t(available), kPieceSize);
            if (state->cutAfter >= 0)
                chunk = std::min<int64_t>(chunk, state->cutAfter - sent);
            if (rate > 0) {
                if (!state->begun) {
                    state->started = std::chrono::steady_clock::now();
                    state->begun = true;
                }
                chunk = std::min(chunk, pacedPiece(rate));
                if (!waitForRate(state->started, sent + chunk, rate)) {
                    state->ended = true;
                    return false;
                }
            }
            if (!sendPiece(sent, chunk, sink))
                return false;
            if (sent + chunk >= length)
                state->ended = true;
            return true;
        },
        releaser);
}

void UpdateServer::setEndlessBody(httplib::Response& res, int64_t rate)
{
    // It starts like an answer, so that nothing but its size and pace tells it is not one.
    static const std::string start = "{\"What's News\":\"";
    auto requestNote = t_note;
    requestNote->streamed = true;
    auto state = std::make_shared<BodyState>();
    const auto releaser = [this, state](bool) {
        if (!state->ended && !stopping())
            ++m_bodiesCutByClient;
    };
    res.set_chunked_content_provider(
        kJsonAsWritten,
        [=](size_t offset, httplib::DataSink& sink) {
            const int64_t sent = int64_t(offset);
            int64_t chunk = rate > 0 ? pacedPiece(rate) : kPieceSize;
            if (rate > 0) {
                if (!state->begun) {
                    state->started = std::chrono::steady_clock::now();
                    state->begun = true;
                }
                if (!waitForRate(state->started, sent + chunk, rate)) {
                    state->ended = true;
                    return false;
                }
            }
            std::string piece(size_t(chunk), 'x');
            if (sent == 0)
                piece.replace(0, std::min(start.size(), piece.size()), start, 0, piece.size());
            if (!sink.write(piece.data(), piece.size()))
                return false;
            requestNote->bytes += chunk;
            m_bodyBytesSent += chunk;
            return true;
        },
        releaser);
}

void UpdateServer::answered(int status)
{
    // A request that httplib turned away before routing has no place in the list.
    if (!t_note || t_note->hit == SIZE_MAX)
        return;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    Hit& hit = m_hits.at(t_note->hit);
    if (hit.status == 0)
        hit.status = status;
}

std::vector<UpdateServer::Hit> UpdateServer::hits() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    std::vector<Hit> result;
    for (const Hit& hit : m_hits) {
        if (hit.status != 0)
            result.push_back(hit);
    }
    return result;
}

void UpdateServer::logRequest(const httplib::Request& req, const httplib::Response& res)
{
    answered(res.status);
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

bool UpdateServer::pause(std::chrono::steady_clock::duration duration)
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    if (duration <= std::chrono::steady_clock::duration::zero())
        return !m_stopping;
    return !m_stopCondition.wait_for(lock, duration, [this] { return m_stopping; });
}

bool UpdateServer::waitForRate(std::chrono::steady_clock::time_point bodyStart, int64_t bytes, int64_t rate)
{
    // A chunk leaves no earlier than the rate allows for every byte up to its end, so a body of
    // N bytes takes at least N / rate whatever the sizes of its chunks.
    const std::chrono::duration<double> due(double(bytes) / double(rate));
    const auto deadline = bodyStart + std::chrono::ceil<std::chrono::steady_clock::duration>(due);
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        if (!pause(deadline - now))
            return false;
    }
    return true;
}

bool UpdateServer::waitWhileStalled()
{
    ++m_stalledNow;
    std::unique_lock<std::mutex> lock(m_stopMutex);
    const int generation = m_stallGeneration;
    m_stopCondition.wait(lock, [&] { return m_stopping || m_stallGeneration != generation; });
    --m_stalledNow;
    return !m_stopping;
}

bool UpdateServer::stopping()
{
    std::lock_guard<std::mutex> lock(m_stopMutex);
    return m_stopping;
}

void UpdateServer::printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    if (m_output)
        m_output(line);
    else
        std::cout << line << std::endl;
}
