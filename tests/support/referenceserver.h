#pragma once

#include "serverfault.h"

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <thread>

class UpdateServer;

// The reference update server (tools/update-server) on a free port of 127.0.0.1 with its request
// log, one line per request:
//   METHOD TARGET range=RANGE status=STATUS bytes=BYTES[ fault=FAULT]
// By default it runs in the test's own process, on threads of its own, where a test can also
// queue faults request by request. A test that needs the server apart (the program's own command
// line, signals and exit) runs it as the update-server program instead; then add update-server
// to the test's dependencies: add_dependencies(tst_x update-server).
class ReferenceServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        InProcess,
        ChildProcess,
    };

    explicit ReferenceServer(Mode mode = Mode::InProcess, QObject* parent = nullptr);
    ~ReferenceServer() override;

    // Starts the server with these options (see update-server --help; --port is added) and waits
    // until it listens. False when it does not come up within a few seconds.
    bool start(const QStringList& options = QStringList());
    // Stops the server, stalled and delayed answers included; true when it ended cleanly (as a
    // child process: on SIGTERM, by itself, with status 0).
    bool stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", or https when started with --tls-cert
    QString baseUrl() const;
    // Where the update description is asked for: baseUrl() + "/update".
    QString updateUrl() const { return baseUrl() + "/update"; }
    QString url(const QString& path) const { return baseUrl() + path; }
    QStringList requestLines() const { return m_requests; }
    // Keeps the event loop running until a request line matches, or the time is up. Returns the
    // first matching line, or an empty text.
    QString waitForRequest(const QRegularExpression& pattern, int timeoutMs = 5000);

    // The requests as they were answered, in order: one whose body is streamed is listed when the
    // body starts. Bodies are streamed for packages and for bodies with a queued fault.
    struct Hit
    {
        QString method;
        QString path;
        QString range; // the Range header as sent, empty without one
        int status = 0;
        int clientPort = 0; // the client's end of the connection that carried it
    };
    // In the test's process only, after start():
    QList<Hit> hits() const;
    // The Range headers of the GET requests for this path, in order ("" for none).
    QStringList ranges(const QString& path) const;
    // Responses now held by a stall.
    int stalledNow() const;
    // The next `times` GETs for this exact path take this fault, after those queued before
    // (UpdateServer::queueFault).
    void queueFault(const QString& path, const ServerFault& fault, int times = 1);
    void releaseStalls();
    // Requests for this exact path so far, counted when they arrive (no log line needed).
    int requests(const QString& path) const;
    qint64 bodyBytesSent() const;
    // Bodies that ended because the client went away first.
    int bodiesCutByClient() const;

    // The update-server program built beside the tests.
    static QString programPath();

signals:
    void requestLogged(const QString& line);

private:
    bool startInProcess(const QStringList& options);
    bool startChildProcess(const QStringList& options);
    void readOutput();
    void addLine(const QString& line);
    QString firstMatch(const QRegularExpression& pattern) const;

    const Mode m_mode;
    QProcess m_process;
    QByteArray m_pending;
    std::unique_ptr<UpdateServer> m_server;
    std::thread m_serving;
    QStringList m_requests;
    int m_port = -1;
    bool m_tls = false;
    QString m_address;
};
