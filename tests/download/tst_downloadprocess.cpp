/*
 * Runs the download worker as a child process and checks what it sends, writes and logs. Each test
 * gets a fresh ReferenceServer serving a 4 MiB generated package, a temporary save directory and a
 * FakeUpdater WebSocket server. startWorker launches the worker with a name and the updater's URL.
 * sendStart waits for the worker's registration frame, then sends a StartRequest pointing at a
 * server path. Tests then poll the recorded message codes, and cleanup kills any running worker
 * before tearing the rest down in order.
 */
#include "messageformat.h"
#include "packagedata.h"
#include "referenceserver.h"
#include "startrequest.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <memory>
#include <optional>

// Registering ServerFault as a metatype lets it serve as a QTest data column that
// expectedSizeIsHeld_data fills and QFETCH reads back.
Q_DECLARE_METATYPE(ServerFault)

// Stands where the updater stands: a WebSocket server on 127.0.0.1 that the worker connects to.
// It keeps the first frame (the registration text) and every message after it, and can close the
// connection, which the updater's own server never does on its own.
class FakeUpdater : public QObject
{
    Q_OBJECT
public:
    FakeUpdater() : m_server("fake updater", QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system choose a free port, which url() reads back from serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            // The pending connection is handed to the unique_ptr, and a later connection replaces
            // the earlier socket, so only the latest worker connection is kept.
            m_socket.reset(m_server.nextPendingConnection());
            connect(m_socket.get(), &QWebSocket::textMessageReceived, this, [this](const QString& text) {
                // The first text frame is stored as the registration and is not counted as a
                // message, so received() fires only for the frames that follow it.
                if (m_registration.isEmpty()) {
                    m_registration = text;
                    return;
                }
                messages.append(jsonTextToMap(text));
                emit received();
            });
        });
    }

    QString url() const { return serverUrlForPort(m_server.serverPort()); }
    QString registration() const { return m_registration; }
    // Both send and closeConnection dereference m_socket, so a worker must already have connected;
    // sendStart ensures this by waiting for the registration.
    void send(const QVariantMap& map) { m_socket->sendTextMessage(mapToJsonText(map)); }
    void closeConnection() { m_socket->close(); }
    // Returns the codes in arrival order, with an empty string for any message that has no "code"
    // key.
    QStringList codes() const
    {
        QStringList list;
        for (const QVariantMap& map : messages)
            list << map.value("code").toString();
        return list;
    }

    // Kept public so tests can read fields such as bytesReceived and bytesTotal from each parsed
    // message.
    QList<QVariantMap> messages;

signals:
    void received();

private:
    QWebSocketServer m_server;
    std::unique_ptr<QWebSocket> m_socket;
    QString m_registration;
};

// The worker program itself, run as a child process and spoken to as the updater would.
class TestDownloadProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fetchesReportsAndQuits();
    void failureAsksForReplacement();
    void endsPromptly_data();
    void endsPromptly();
    void refusesAShortCommandLine();
    void expectedSizeIsHeld_data();
    void expectedSizeIsHeld();

private:
    void startWorker(const QString& name, const QString& url);
    void sendStart(const QString& path, qint64 startPos, std::optional<qint64> expectedSize = std::nullopt);
    QString savePath() const { return m_dir->path() + "/package.exe"; }

    std::unique_ptr<TestEnvironment> m_env;
    QByteArray m_package;
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeUpdater> m_updater;
    std::unique_ptr<QProcess> m_worker;
};

void TestDownloadProcess::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // QSignalSpy needs QProcess::ExitStatus registered to record the arguments of
    // QProcess::finished.
    qRegisterMetaType<QProcess::ExitStatus>();
    // The package is generated once for all tests and written under packages/, the directory each
    // test's server is started with.
    m_package = makePackage(4 * 1024 * 1024, 11);
    QVERIFY(QDir().mkpath(m_env->root() + "/packages"));
    QFile file(m_env->root() + "/packages/package.exe");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_package) == m_package.size());
    // Fails the whole run early if the worker executable is not beside the test binary.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe"));
}

void TestDownloadProcess::init()
{
    m_server = std::make_unique<ReferenceServer>();
    // A new server per test keeps faults queued by one test from reaching the next.
    QVERIFY(m_server->start({"--packages", m_env->root() + "/packages"}));
    m_dir = std::make_unique<QTemporaryDir>();
    m_updater = std::make_unique<FakeUpdater>();
}

void TestDownloadProcess::cleanup()
{
    // A worker left running by a failed test is killed, with a wait bounded at 2 s.
    if (m_worker && m_worker->state() != QProcess::NotRunning) {
        m_worker->kill();
        m_worker->waitForFinished(2000);
    }
    // The worker goes first so it is gone before its updater and server vanish, and the temporary
    // directory goes last, removing any saved or partial files.
    m_worker.reset();
    m_updater.reset();
    m_server.reset();
    m_dir.reset();
}

void TestDownloadProcess::startWorker(const QString& name, const QString& url)
{
    m_worker = std::make_unique<QProcess>();
    // Forwarded channels put the worker's own output into the test log.
    m_worker->setProcessChannelMode(QProcess::ForwardedChannels);
    m_worker->start(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe", {name, url});
    QVERIFY(m_worker->waitForStarted(5000));
}

void TestDownloadProcess::sendStart(const QString& path, qint64 startPos, std::optional<qint64> expectedSize)
{
    // The registration arrives only after the worker has connected, so waiting for it also ensures
    // m_socket is set before send.
    QTRY_VERIFY_WITH_TIMEOUT(!m_updater->registration().isEmpty(), 5000);
    StartRequest request;
    request.url = QUrl(m_server->url(path));
    request.savePath = savePath();
    request.startPos = startPos;
    // Left as nullopt, no expected size is set in the request.
    request.expectedSize = expectedSize;
    m_updater->send(request.toMessage());
}

void TestDownloadProcess::fetchesReportsAndQuits()
{
    startWorker("DownLoadProcess_3", m_updater->url());
    sendStart("/packages/package.exe", 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_updater->codes().contains("finishedDownFile"), 10000);
    // The registration is the worker name passed on the command line followed by "|1".
    QCOMPARE(m_updater->registration(), QString("DownLoadProcess_3|1"));

    // Progress of the whole file, rising, the last one complete, and then the end.
    const QStringList codes = m_updater->codes();
    QCOMPARE(codes.last(), QString("finishedDownFile"));
    // Every message except the final one must be a progress report.
    QCOMPARE(codes.count("downloadProgress"), codes.size() - 1);
    qulonglong previous = 0;
    // The final message, finishedDownFile, carries no byte counts and is skipped.
    for (int i = 0; i + 1 < m_updater->messages.size(); ++i) {
        const QVariantMap& map = m_updater->messages.at(i);
        QVERIFY(map.value("bytesReceived").toULongLong() >= previous);
        previous = map.value("bytesReceived").toULongLong();
        QCOMPARE(map.value("bytesTotal").toULongLong(), qulonglong(m_package.size()));
    }
    // The last progress report must equal the full size, 4194304 bytes.
    QCOMPARE(previous, qulonglong(m_package.size()));
    QVERIFY(readFile(savePath()) == m_package);
    // The partial file, named with a "_0" suffix, must not remain once the download has completed.
    QVERIFY(!QFile::exists(savePath() + "_0"));

    QSignalSpy exited(m_worker.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    m_updater->send({{"code", "quit"}});
    QVERIFY(exited.wait(1000));
    QCOMPARE(m_worker->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_worker->exitCode(), 0);

    // One log line per request and outcome, none per chunk of data.
    const QString logDir = m_env->cacheDir() + "/DownLoadProcess/log/DownLoadProcess";
    const QStringList logs = QDir(logDir).entryList({"DownLoadProcess_Log_*"}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QString log = QString::fromUtf8(readFile(logDir + "/" + logs.first()));
    QVERIFY2(log.contains("startDownFile:") && log.contains("GET") && log.contains("finishedDownFile"),
             qPrintable(log));
    // Fewer than 20 lines shows there are no per-chunk entries, which a 4 MiB transfer would
    // otherwise produce.
    QVERIFY2(log.count('\n') < 20, qPrintable(log));
}

void TestDownloadProcess::failureAsksForReplacement()
{
    startWorker("DownLoadProcess", m_updater->url());
    sendStart("/packages/missing.exe", 0);
    // Exactly one message, with no progress reports, is expected for a missing file.
    QTRY_COMPARE_WITH_TIMEOUT(m_updater->codes(), QStringList{"reDownFile"}, 5000);
    QVERIFY(!QFile::exists(savePath()));
    // It waits to be told to quit rather than ending on its own.
    QCOMPARE(m_worker->state(), QProcess::Running);
}

void TestDownloadProcess::endsPromptly_data()
{
    QTest::addColumn<bool>("closeConnection");
    QTest::newRow("told to quit") << false;
    QTest::newRow("connection to the updater closed") << true;
}

void TestDownloadProcess::endsPromptly()
{
    QFETCH(bool, closeConnection);
    // The server stops sending after 1,500,000 bytes, so the partial file grows to exactly that
    // size and stays there.
    m_server->queueFault("/packages/package.exe", ServerFault::stallAfter(1500000));
    startWorker("DownLoadProcess", m_updater->url());
    sendStart("/packages/package.exe", 0);
    // Waiting for the exact size ensures the stall has been reached before the shutdown is timed.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(savePath() + "_0").size(), qint64(1500000), 10000);

    QSignalSpy exited(m_worker.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QElapsedTimer clock;
    clock.start();
    if (closeConnection)
        m_updater->closeConnection();
    else
        m_updater->send({{"code", "quit"}});
    QVERIFY(exited.wait(1000));
    // The clock starts just before quit or close, so this checks that the worker's shutdown takes
    // under 1000 ms.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(m_worker->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_worker->exitCode(), 0);
    // The partial file keeps exactly the received bytes for a later resume.
    QVERIFY(readFile(savePath() + "_0") == m_package.left(1500000));
    // Ends the stalled response on the server side before cleanup destroys it.
    m_server->releaseStalls();
}

void TestDownloadProcess::refusesAShortCommandLine()
{
    m_worker = std::make_unique<QProcess>();
    // Only the name is passed, without the updater URL, and the worker must exit with a non-zero
    // code.
    m_worker->start(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe", {"DownLoadProcess"});
    QVERIFY(m_worker->waitForFinished(5000));
    QVERIFY(m_worker->exitCode() != 0);
}

void TestDownloadProcess::expectedSizeIsHeld_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ServerFault>("fault");
    QTest::addColumn<int>("sizeOffset"); // expected size: the package's plus this
    QTest::addColumn<bool>("completes");

    // Matches the package size made in initTestCase, so the offsets below give absolute sizes.
    const int size = 4 * 1024 * 1024;
    QTest::newRow("no length from the server, the size is the total")
        << "/packages/package.exe" << ServerFault::withoutLength() << 0 << true;
    // An offset of -1 makes the expected size one byte smaller than the length the server sends,
    // so the download must fail.
    QTest::newRow("server announces another length")
        << "/packages/package.exe" << ServerFault::delay(0) << -1 << false;
    // Expected size = 4194304 + 1048576 - 4194304 = 1048576 bytes, which is where the endless body
    // must be cut off.
    QTest::newRow("endless body stops at the size")
        << "/endless" << ServerFault::endless() << 1024 * 1024 - size << false;
}

// The expected size travels in "startDownFile" and the worker holds the server to it.
void TestDownloadProcess::expectedSizeIsHeld()
{
    QFETCH(QString, path);
    QFETCH(ServerFault, fault);
    QFETCH(int, sizeOffset);
    QFETCH(bool, completes);

    m_server->queueFault(path, fault);
    // For example, the endless row gives 4194304 + (1048576 - 4194304) = 1048576.
    const qint64 expectedSize = m_package.size() + sizeOffset;
    startWorker("DownLoadProcess", m_updater->url());
    sendStart(path, 0, expectedSize);
    // Either final outcome ends the wait, and the row's completes flag decides which one is
    // correct.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_updater->codes().contains("finishedDownFile") || m_updater->codes().contains("reDownFile"), 10000);
    if (completes) {
        QCOMPARE(m_updater->codes().last(), QString("finishedDownFile"));
        QVERIFY(readFile(savePath()) == m_package);
        for (const QVariantMap& map : qAsConst(m_updater->messages)) {
            if (map.value("code") == "downloadProgress")
                QCOMPARE(map.value("bytesTotal").toLongLong(), expectedSize);
        }
        return;
    }
    const QVariantMap last = m_updater->messages.last();
    QCOMPARE(last.value("code").toString(), QString("reDownFile"));
    // The failure must be marked permanent, not retriable.
    QCOMPARE(last.value("permanent").toBool(), true);
    // Neither a final nor a partial file may remain after a refused download.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

// GUI-less main runs the tests under a QCoreApplication, which the sockets and QProcess signals
// need for their event loop.
QTEST_GUILESS_MAIN(TestDownloadProcess)
#include "tst_downloadprocess.moc"
