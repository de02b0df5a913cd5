#pragma once

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// Runs the reference update server (tools/update-server, built next to the tests) as a child
// process on a free port of 127.0.0.1 and collects its request log, one line per request:
//   METHOD TARGET range=RANGE status=STATUS bytes=BYTES[ fault=FAULT]
// Add update-server to the test's dependencies: add_dependencies(tst_x update-server).
class ReferenceServer : public QObject
{
    Q_OBJECT
public:
    explicit ReferenceServer(QObject* parent = nullptr);
    ~ReferenceServer() override;

    // Starts the server with these options (see update-server --help; --port is added) and waits
    // until it listens. False when it does not come up within a few seconds.
    bool start(const QStringList& options = QStringList());
    // SIGTERM, then waits for the exit; true when the server ended by itself with status 0.
    bool stop();

    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    // "http://127.0.0.1:PORT", or https when started with --tls-cert
    QString baseUrl() const;
    // Where the update description is asked for: baseUrl() + "/update".
    QString updateUrl() const { return baseUrl() + "/update"; }
    QStringList requestLines() const { return m_requests; }
    // Keeps the event loop running until a request line matches, or the time is up. Returns the
    // first matching line, or an empty text.
    QString waitForRequest(const QRegularExpression& pattern, int timeoutMs = 5000);

    static QString programPath();

signals:
    void requestLogged(const QString& line);

private:
    void readOutput();
    QString firstMatch(const QRegularExpression& pattern) const;

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_requests;
    int m_port = -1;
    bool m_tls = false;
    QString m_address;
};
