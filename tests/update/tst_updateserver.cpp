/*
 * Exercises a reference update server: each test starts it, as a child process or, for the
 * queued-fault tests, inside this process, on a temporary description file and packages folder
 * built by init(). Tests send HTTP requests through fetch() and check the status, headers and
 * body, plus the one-line request log the server writes. Update queries come from
 * UpdateManager::getUpdateConfig() through signedQueryUrl(), so the signature check runs against
 * the client's own URL. Command-line options inject delays, drops, stalls, ignored ranges, rate
 * limits and redirects, while the in-process server takes faults queued per path; tests that start
 * a server end with stop(), which must also end responses still stalled or slow.
 */
#include "referenceserver.h"
#include "testenv.h"
#include "timingslack.h"
#include "updatemanager.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Outcome of one request as fetch() reads it; status stays 0 and the byte arrays stay empty when
// the reply was kept open or timed out.
struct HttpResult
{
    // HTTP status code, or 0 when the reply carried none.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Raw header values, empty when the reply has no such header, as with a plain 200.
    QByteArray contentRange;
    QByteArray location;
};

// Builds the package with byte i = (i * 7) mod 251; for example, byte 40 is 280 - 251 = 29.
// Neighbouring bytes differ, so a range served from a shifted offset fails the mid() and left()
// comparisons in the tests.
QByteArray packageBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7) % 251);
    return bytes;
}

} // namespace

// Lets ServerFault values travel through the QTest data columns in queuedFault_data().
Q_DECLARE_METATYPE(ServerFault)

class TestUpdateServer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and data row, so every row starts from freshly
    // written files.
    void init();

    void helpExplainsEveryOption();
    void signature_data();
    void signature();
    void descriptionPlaceholdersAndRereading();
    void ranges_data();
    void ranges();
    void unknownPackagesAreNotFound();
    void delayHoldsTheAnswerBack();
    void dropClosesTheConnectionAtTheByte();
    void stallKeepsTheConnectionSilentAndStopStillEnds();
    void ignoreRangeSendsTheWholeFile();
    void faultTimesLimitsTheFaultedRequests();
    void faultPathLimitsTheFaultsToThatPath();
    void rateHoldsThePackageBodyBack_data();
    void rateHoldsThePackageBodyBack();
    void rateLeavesTheDescriptionAloneAndStopEndsASlowBody();
    void redirect_data();
    void redirect();
    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();
    void queuedFault_data();
    void queuedFault();
    void queuedFaultsAreTakenInOrderByGets();
    void queuedStallHoldsUntilReleased();

private:
    QStringList serverFiles() const;
    QString signedQueryUrl(const ReferenceServer& server, const QString& packageType = QString(),
                           const QString& organization = QString()) const;
    HttpResult fetch(const QString& url, const QByteArray& range = QByteArray(),
                     QNetworkReply** keepOpen = nullptr);

    TestEnvironment m_env;
    // Replaced by init() for each test, so a description that one test rewrites never reaches the
    // next; the old directory is removed with the old QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_files;
    // The 1000 bytes written to both package files; expected bodies are slices of it.
    QByteArray m_package;
    // Shared by every fetch() and by the HEAD request in queuedFaultsAreTakenInOrderByGets().
    QNetworkAccessManager m_network;
};

void TestUpdateServer::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    // The server gets this folder through --packages, and the tests expect /packages/<name> to
    // serve the file of that name.
    QDir(m_files->path()).mkpath("packages");
    m_package = packageBytes(1000);
    QFile package(m_files->filePath("packages/setup.exe"));
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.write(m_package);
    package.close();
    // other.bin holds the same bytes, so tests that aim a fault at one path can compare both
    // bodies with m_package.
    QVERIFY(QFile::copy(package.fileName(), m_files->filePath("packages/other.bin")));

    QFile description(m_files->filePath("description.json"));
    QVERIFY(description.open(QIODevice::WriteOnly));
    // The signature, redirect and rate tests expect this exact text as the query's body; the file
    // is closed when the QFile goes out of scope.
    description.write("{\"NeedUpdate\":1,\"Version\":\"2.0.1\"}");
}

// Base options that point the server at this test's files; tests append fault options with <<.
QStringList TestUpdateServer::serverFiles() const
{
    return {"--description", m_files->filePath("description.json"), "--packages",
            m_files->filePath("packages")};
}

// Lets the real UpdateManager build the signed query, so the server is checked against the URL the
// updater sends. An empty organization keeps the manager's own value, and a non-empty one replaces
// it before signing.
QString TestUpdateServer::signedQueryUrl(const ReferenceServer& server, const QString& packageType,
                                         const QString& organization) const
{
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.m_strPackageType = packageType;
    if (!organization.isEmpty())
        manager.m_strOrganization = organization;
    return manager.getUpdateConfig();
}

// Sends a GET, adding a Range header only when range is non-empty. With keepOpen the running reply
// is handed out at once, and the caller owns it and must deleteLater() it; the returned result is
// then empty. Otherwise it waits up to 10 s, and on timeout it aborts and returns an empty result
// with status 0.
HttpResult TestUpdateServer::fetch(const QString& url, const QByteArray& range, QNetworkReply** keepOpen)
{
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = m_network.get(request);
    HttpResult result;
    if (keepOpen) {
        *keepOpen = reply;
        return result;
    }
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // isFinished() is checked first because a reply that has already finished will not emit
    // finished again for the spy.
    if (!reply->isFinished() && !finished.wait(10000)) {
        reply->abort();
        reply->deleteLater();
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.contentRange = reply->rawHeader("Content-Range");
    result.location = reply->rawHeader("Location");
    reply->deleteLater();
    return result;
}

// Checks only that each option name appears somewhere in the --help output, so a new option needs
// adding to this list to be covered.
void TestUpdateServer::helpExplainsEveryOption()
{
    QProcess help;
    help.start(ReferenceServer::programPath(), {"--help"});
    QVERIFY(help.waitForFinished(10000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option :
         {"--port", "--description", "--packages", "--redirect", "--redirect-to", "--delay", "--stall-after",
          "--drop-after", "--ignore-range", "--fault-path", "--fault-times", "--rate"})
        QVERIFY2(text.contains(option), option);
}

// How signature() alters the signed URL before sending it.
enum class Tamper
{
    None,
    // Rewrites the v parameter after signing and leaves the digest as it was signed.
    ChangeVersion,
    RemoveVerify,
    // The same digest in upper-case hex; the row expects 403, so the server must not accept it
    // case-insensitively.
    UpperCaseVerify
};
Q_DECLARE_METATYPE(Tamper)

void TestUpdateServer::signature_data()
{
    QTest::addColumn<QString>("packageType");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The same text init() writes; a 200 must return the description unchanged.
    const QByteArray description = "{\"NeedUpdate\":1,\"Version\":\"2.0.1\"}";
    QTest::newRow("updater's own query") << QString() << QString() << Tamper::None << 200 << description;
    QTest::newRow("with a package type")
        << QString("full") << QString() << Tamper::None << 200 << description;
    QTest::newRow("version changed after signing") << QString() << QString() << Tamper::ChangeVersion << 403
                                                   << QByteArray("verify does not match the query\n");
    // Signs with an organization word other than the manager's own, so the digest cannot match and
    // the row expects 403.
    QTest::newRow("signed with another organisation word")
        << QString() << QString("Otherword") << Tamper::None << 403
        << QByteArray("verify does not match the query\n");
    QTest::newRow("digest in upper case") << QString() << QString() << Tamper::UpperCaseVerify << 403
                                          << QByteArray("verify does not match the query\n");
    // An absent digest gets its own message, distinct from a mismatched one.
    QTest::newRow("verify missing") << QString() << QString() << Tamper::RemoveVerify << 403
                                    << QByteArray("verify is missing\n");
}

void TestUpdateServer::signature()
{
    QFETCH(QString, packageType);
    QFETCH(QString, organization);
    QFETCH(Tamper, tamper);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles()));
    QString url = signedQueryUrl(server, packageType, organization);
    // The digest must appear as exactly 32 lowercase hex characters; the test stops here if the
    // manager's URL carries none.
    QRegularExpression verify("&verify=([0-9a-f]{32})");
    QVERIFY(verify.match(url).hasMatch());
    switch (tamper) {
    case Tamper::None:
        break;
    case Tamper::ChangeVersion:
        url.replace("&v=1.0.0&", "&v=9.0.0&");
        break;
    case Tamper::RemoveVerify:
        // Removing with the pattern drops the whole "&verify=<digest>" part, including its
        // ampersand.
        url.remove(verify);
        break;
    case Tamper::UpperCaseVerify:
        // The argument is evaluated before replace() runs, so match() still sees the original
        // digest to upper-case.
        url.replace(verify, "&verify=" + verify.match(url).captured(1).toUpper());
        break;
    }

    const HttpResult result = fetch(url);
    QCOMPARE(result.status, status);
    QCOMPARE(result.body, body);
    // The log line must show the same status; \S+ spans the whole query, and range=- means no
    // Range header was sent.
    QVERIFY(!server
                 .waitForRequest(QRegularExpression(
                     QString("^GET /update\\?\\S+ range=- status=%1 bytes=\\d+$").arg(status)))
                 .isEmpty());
    QVERIFY(server.stop());
}

// Checks that {{server}} becomes the server's base URL and {{md5:setup.exe}} the lowercase hex MD5
// of that package. It then checks that the file is read again on a later request.
void TestUpdateServer::descriptionPlaceholdersAndRereading()
{
    QFile description(m_files->filePath("description.json"));
    QVERIFY(description.open(QIODevice::WriteOnly));
    description.write("{\"DownloadURL\":\"{{server}}/packages/setup.exe\",\"MD5\":\"{{md5:setup.exe}}\"}");
    description.close();

    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles()));
    const QString url = signedQueryUrl(server);
    const QByteArray expected =
        QString("{\"DownloadURL\":\"http://127.0.0.1:%1/packages/setup.exe\",\"MD5\":\"%2\"}")
            .arg(server.port())
            .arg(QString(QCryptographicHash::hash(m_package, QCryptographicHash::Md5).toHex()))
            .toUtf8();
    QCOMPARE(fetch(url).body, expected);

    // Rewrites the description while the server is running; the next query must return the new
    // text, so the server must not keep its first read.
    QVERIFY(description.open(QIODevice::WriteOnly | QIODevice::Truncate));
    description.write("{\"NeedUpdate\":0}");
    description.close();
    const QByteArray rewritten = "{\"NeedUpdate\":0}";
    // The same signed URL is reused; only the file's content changed.
    QCOMPARE(fetch(url).body, rewritten);
    QVERIFY(server.stop());
}

void TestUpdateServer::ranges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("length");

    // first and length pick the slice of m_package expected as the body; 200 with no range means
    // all 1000 bytes.
    QTest::newRow("no range") << QByteArray() << 200 << QByteArray() << 0 << 1000;
    QTest::newRow("open-ended") << QByteArray("bytes=100-") << 206 << QByteArray("bytes 100-999/1000") << 100
                                << 900;
    QTest::newRow("closed") << QByteArray("bytes=10-19") << 206 << QByteArray("bytes 10-19/1000") << 10 << 10;
    // A start at byte 999 of 1000 gives a single byte, 999-999.
    QTest::newRow("last byte") << QByteArray("bytes=999-") << 206 << QByteArray("bytes 999-999/1000") << 999
                               << 1;
    // An end past the file is clipped: 990-5000 becomes 990-999, ten bytes.
    QTest::newRow("end past the file")
        << QByteArray("bytes=990-5000") << 206 << QByteArray("bytes 990-999/1000") << 990 << 10;
    // A suffix range names the last bytes: -5 gives 1000 - 5 = 995 through 999.
    QTest::newRow("suffix") << QByteArray("bytes=-5") << 206 << QByteArray("bytes 995-999/1000") << 995 << 5;
    QTest::newRow("start at the size")
        << QByteArray("bytes=1000-") << 416 << QByteArray("bytes */1000") << 0 << 0;
    QTest::newRow("start past the size")
        << QByteArray("bytes=5000-6000") << 416 << QByteArray("bytes */1000") << 0 << 0;
}

void TestUpdateServer::ranges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, first);
    QFETCH(int, length);

    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles()));
    const HttpResult result = fetch(server.baseUrl() + "/packages/setup.exe", range);
    QCOMPARE(result.status, status);
    QCOMPARE(result.contentRange, contentRange);
    QCOMPARE(result.body, m_package.mid(first, length));

    // The log records the Range header as sent, or "-" without one, and bytes= counts the body
    // bytes actually sent, which is 0 for a 416.
    const QString logged = QString("GET /packages/setup.exe range=%1 status=%2 bytes=%3")
                               .arg(range.isEmpty() ? QString("-") : QString(range))
                               .arg(status)
                               .arg(length);
    // Compared as a whole line, so an extra field such as a fault tag would fail it.
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/")), logged);
    QVERIFY(server.stop());
}

void TestUpdateServer::unknownPackagesAreNotFound()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles()));
    QCOMPARE(fetch(server.baseUrl() + "/packages/missing.exe").status, 404);
    // Paths outside the served ones are 404 as well.
    QCOMPARE(fetch(server.baseUrl() + "/elsewhere").status, 404);

    // QUrl would fold the "..", so this request goes out as raw bytes.
    QTcpSocket socket;
    // The raw request asks for Connection: close, so the server ends the connection and the read
    // loop below stops.
    socket.connectToHost("127.0.0.1", quint16(server.port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(
        "GET /packages/../description.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Reads until the server closes or 5 s pass without data; the readAll() after the loop takes
    // whatever arrived along with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    // The ".." must not reach description.json above the packages folder; the answer text is
    // printed on failure.
    QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
    QVERIFY(server.stop());
}

void TestUpdateServer::delayHoldsTheAnswerBack()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    // --fault-path /update keeps the delay on the update query, so the package fetch afterwards is
    // served at once.
    QVERIFY(server.start(serverFiles() << "--delay"
                                       << "800"
                                       << "--fault-path"
                                       << "/update"));

    QElapsedTimer clock;
    clock.start();
    const HttpResult answer = fetch(signedQueryUrl(server));
    QCOMPARE(answer.status, 200);
    // The bound sits 50 ms under the configured 800 ms.
    QVERIFY2(clock.elapsed() >= 750, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(
        !server.waitForRequest(QRegularExpression("^GET /update\\?.* status=200 .* fault=delay$")).isEmpty());

    // This log line has no fault tag, which shows the delay stayed on /update.
    QCOMPARE(fetch(server.baseUrl() + "/packages/setup.exe").body, m_package);
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/setup.exe ")),
             QString("GET /packages/setup.exe range=- status=200 bytes=1000"));
    QVERIFY(server.stop());
}

void TestUpdateServer::dropClosesTheConnectionAtTheByte()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles() << "--drop-after"
                                       << "300"));
    const QString url = server.baseUrl() + "/packages/setup.exe";

    // What shows the drop is a body cut at the byte and the server's line. Qt's network layer
    // does not always report a response cut short as an error (now and then it finishes with no
    // error and the short body), which is why the worker compares what it got with the length.
    const HttpResult whole = fetch(url);
    // The log shows 200 with bytes=300 and fault=drop, even though the body was cut.
    QCOMPARE(whole.body, m_package.left(300));
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/setup.exe range=- ")),
             QString("GET /packages/setup.exe range=- status=200 bytes=300 fault=drop"));

    // The drop is counted in file offsets: starting at 100, the body stops after 200 bytes, at
    // file byte 300.
    const HttpResult fromTheMiddle = fetch(url, "bytes=100-");
    QCOMPARE(fromTheMiddle.status, 206);
    QCOMPARE(fromTheMiddle.body, m_package.mid(100, 200));
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/setup.exe range=bytes=100- ")),
             QString("GET /packages/setup.exe range=bytes=100- status=206 bytes=200 fault=drop"));

    // A resumption from the byte of the drop gets past it.
    const HttpResult resumed = fetch(url, "bytes=300-");
    // Starting at the drop byte leaves nothing before it to cut, so all 700 remaining bytes arrive
    // with no error.
    QCOMPARE(resumed.error, QNetworkReply::NoError);
    QCOMPARE(resumed.status, 206);
    QCOMPARE(resumed.body, m_package.mid(300));
    QVERIFY(server.stop());
}

void TestUpdateServer::stallKeepsTheConnectionSilentAndStopStillEnds()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles() << "--stall-after"
                                       << "300"));
    const QString url = server.baseUrl() + "/packages/setup.exe";

    QNetworkReply* stalled = nullptr;
    // Kept open: fetch() returns at once and this test owns the reply until its deleteLater() at
    // the end.
    fetch(url, QByteArray(), &stalled);
    QByteArray received;
    connect(stalled, &QNetworkReply::readyRead, this, [&] { received += stalled->readAll(); });
    // QTRY runs the event loop while polling, so readyRead fires and received grows.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 300, 10000);
    QCOMPARE(received, m_package.left(300));
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/setup.exe range=- ")),
             QString("GET /packages/setup.exe range=- status=200 bytes=300 fault=stall"));
    QSignalSpy finished(stalled, &QNetworkReply::finished);
    // No finish within 700 ms shows that the server holds the connection after byte 300.
    QVERIFY(!finished.wait(700));
    QCOMPARE(received.size(), 300);

    // A second connection is served normally while the first one stays stalled.
    QCOMPARE(fetch(url, "bytes=300-").body, m_package.mid(300));

    QVERIFY(server.stop());
    // stop() must end the stalled connection; the reply then finishes with an error.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(stalled->error() != QNetworkReply::NoError);
    stalled->deleteLater();
}

void TestUpdateServer::ignoreRangeSendsTheWholeFile()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles() << "--ignore-range"));
    // The Range header is ignored: the answer is 200 with the whole file and no Content-Range, and
    // the log is tagged fault=ignore-range.
    const HttpResult result = fetch(server.baseUrl() + "/packages/setup.exe", "bytes=100-");
    QCOMPARE(result.status, 200);
    QVERIFY(result.contentRange.isEmpty());
    QCOMPARE(result.body, m_package);
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/")),
             QString("GET /packages/setup.exe range=bytes=100- status=200 bytes=1000 fault=ignore-range"));
    QVERIFY(server.stop());
}

void TestUpdateServer::faultTimesLimitsTheFaultedRequests()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    // With --fault-times 2, only the first two GETs get the faults: each ignores its range and is
    // cut at 300 bytes. The third honours bytes=500- and the fourth gets all 1000 bytes.
    QVERIFY(server.start(serverFiles() << "--drop-after"
                                       << "300"
                                       << "--ignore-range"
                                       << "--fault-times"
                                       << "2"));
    const QString url = server.baseUrl() + "/packages/setup.exe";
    // The range 500- is ignored, so the body is the file's first 300 bytes, not bytes from 500.
    QCOMPARE(fetch(url, "bytes=500-").body, m_package.left(300));
    QCOMPARE(fetch(url).body, m_package.left(300));
    const HttpResult third = fetch(url, "bytes=500-");
    QCOMPARE(third.status, 206);
    QCOMPARE(third.body, m_package.mid(500));
    QCOMPARE(fetch(url).body, m_package);
    QVERIFY(server.stop());
}

void TestUpdateServer::faultPathLimitsTheFaultsToThatPath()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles() << "--drop-after"
                                       << "300"
                                       << "--fault-path"
                                       << "/packages/other.bin"));
    // setup.exe is outside the fault path and arrives whole.
    QCOMPARE(fetch(server.baseUrl() + "/packages/setup.exe").body, m_package);
    const HttpResult other = fetch(server.baseUrl() + "/packages/other.bin");
    QCOMPARE(other.body, m_package.left(300));
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/other.bin ")),
             QString("GET /packages/other.bin range=- status=200 bytes=300 fault=drop"));
    QVERIFY(server.stop());
}

void TestUpdateServer::rateHoldsThePackageBodyBack_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("length");

    // Every row needs at least 500 ms at its rate; the chunks are a tenth of the rate, or one
    // byte when the rate is below ten.
    QTest::newRow("whole file in chunks") << QString("2000") << QByteArray() << 0 << 1000;
    // 400 bytes from offset 600 at 800 a second take 500 ms, in chunks of 80.
    QTest::newRow("range: the rate counts from its first byte")
        << QString("800") << QByteArray("bytes=600-") << 600 << 400;
    // 3 bytes at 5 a second take 1000 * 3 / 5 = 600 ms, one byte per chunk.
    QTest::newRow("rate below ten, one byte a chunk") << QString("5") << QByteArray("bytes=997-") << 997 << 3;
}

void TestUpdateServer::rateHoldsThePackageBodyBack()
{
    QFETCH(QString, rate);
    QFETCH(QByteArray, range);
    QFETCH(int, first);
    QFETCH(int, length);

    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles() << "--rate" << rate));
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = fetch(server.baseUrl() + "/packages/setup.exe", range);
    // Taken before the log wait, so the elapsed time covers only the download.
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.body, m_package.mid(first, length));
    // A lower bound only: how much slower than the rate a busy machine is says nothing here.
    const qint64 least = 1000 * qint64(length) / rate.toLongLong();
    QVERIFY2(elapsed >= least, qPrintable(QString("%1 ms, at least %2 ms expected").arg(elapsed).arg(least)));
    // The status is 206 when a range was sent and 200 otherwise; the expected line carries no
    // fault tag for the rate.
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/")),
             QString("GET /packages/setup.exe range=%1 status=%2 bytes=%3")
                 .arg(range.isEmpty() ? QString("-") : QString(range))
                 .arg(range.isEmpty() ? 200 : 206)
                 .arg(length));
    QVERIFY(server.stop());
}

void TestUpdateServer::rateLeavesTheDescriptionAloneAndStopEndsASlowBody()
{
    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QVERIFY(server.start(serverFiles() << "--rate"
                                       << "1"));
    // At one byte a second the description would take half a minute if the rate held it back.
    QElapsedTimer clock;
    clock.start();
    const HttpResult description = fetch(signedQueryUrl(server));
    QCOMPARE(description.status, 200);
    QCOMPARE(description.body, QByteArray("{\"NeedUpdate\":1,\"Version\":\"2.0.1\"}"));
    // The query must answer within kTimingSlackMs, so --rate must not apply to it.
    QVERIFY2(clock.elapsed() < kTimingSlackMs, qPrintable(QString::number(clock.elapsed())));

    // The package would take a quarter of an hour; stopping the server must not wait for it.
    QNetworkReply* slow = nullptr;
    fetch(server.baseUrl() + "/packages/setup.exe", QByteArray(), &slow);
    QByteArray received;
    connect(slow, &QNetworkReply::readyRead, this, [&] { received += slow->readAll(); });
    // Waits only for the first bytes of the package body.
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 10000);
    // Whatever has arrived so far must be the file's opening bytes.
    QCOMPARE(received, m_package.left(received.size()));
    QSignalSpy finished(slow, &QNetworkReply::finished);
    QVERIFY(server.stop());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // The body finished short: stop() cut it rather than waiting for the rest.
    QVERIFY(received.size() < m_package.size());
    slow->deleteLater();
}

void TestUpdateServer::redirect_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("target"); // --redirect-to, empty: the default path
    QTest::newRow("moved permanently") << 301 << QString();
    QTest::newRow("found") << 302 << QString();
    // The test only compares this Location header and never requests it.
    QTest::newRow("to another server") << 301 << "http://127.0.0.1:9/update/moved";
}

void TestUpdateServer::redirect()
{
    QFETCH(int, status);
    QFETCH(QString, target);

    ReferenceServer server(ReferenceServer::Mode::ChildProcess);
    QStringList options = serverFiles() << "--redirect" << QString::number(status);
    if (!target.isEmpty())
        options << "--redirect-to" << target;
    QVERIFY(server.start(options));
    const QString url = signedQueryUrl(server);
    const HttpResult first = fetch(url);
    QCOMPARE(first.status, status);
    // query keeps the "?" and everything after it; the expected Location carries the signed query
    // along unchanged.
    const QString query = url.mid(url.indexOf('?'));
    if (!target.isEmpty()) {
        // Elsewhere: this server serves nothing under the target's path.
        QCOMPARE(QString(first.location), target + query);
        // With --redirect-to set, the default moved path is not served here.
        QCOMPARE(fetch(server.baseUrl() + "/update/moved" + query).status, 404);
        QVERIFY(server.stop());
        return;
    }
    // Without --redirect-to, the Location is /update/moved on this server, with the query
    // attached.
    QCOMPARE(QString(first.location), server.baseUrl() + "/update/moved" + query);

    // Requesting the Location must return the description, so the signed query still validates at
    // the moved path.
    const HttpResult second = fetch(QString(first.location));
    QCOMPARE(second.status, 200);
    const QByteArray description = "{\"NeedUpdate\":1,\"Version\":\"2.0.1\"}";
    QCOMPARE(second.body, description);
    QVERIFY(server.stop());
}

void TestUpdateServer::stopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestUpdateServer::stopsCleanlyOnSignal()
{
    QFETCH(int, signal);

    QProcess process;
    // Runs the program directly with --port 0 and no files; the first output line reports the
    // address it listens on.
    process.start(ReferenceServer::programPath(), {"--port", "0"});
    QVERIFY(process.waitForReadyRead(10000));
    QVERIFY(process.readLine().startsWith("listening on 127.0.0.1:"));
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    // NormalExit means the process returned rather than being terminated by the signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// The same server in the test's own process, with faults queued request by request.
void TestUpdateServer::queuedFault_data()
{
    QTest::addColumn<ServerFault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<QString>("line");

    // bodyBytes of -1 skips the body check; atLeastMs is the least time the faulted reply may
    // take.
    QTest::newRow("drop after 300 bytes")
        << ServerFault::dropAfter(300) << 200 << 300 << 0 << "range=- status=200 bytes=300 fault=drop";
    QTest::newRow("status 503") << ServerFault::status(503) << 503 << -1 << 0 << "range=- status=503";
    QTest::newRow("delay 800 ms") << ServerFault::delay(800) << 200 << 1000 << 750
                                  << "range=- status=200 bytes=1000 fault=delay";
    // 1000 bytes at 4000 a second: the last of five pieces leaves 200 ms after the first.
    QTest::newRow("trickle at 4000 bytes a second")
        << ServerFault::trickle(4000) << 200 << 1000 << 200 << "range=- status=200 bytes=1000 fault=trickle";
    // {{self}} is expected to stand for the request's own URL, so the Location should be that URL
    // with ?again appended.
    QTest::newRow("redirect") << ServerFault::redirect("{{self}}?again") << 301 << -1 << 0
                              << "range=- status=301";
}

void TestUpdateServer::queuedFault()
{
    QFETCH(ServerFault, fault);
    QFETCH(int, status);
    QFETCH(int, bodyBytes);
    QFETCH(int, atLeastMs);
    QFETCH(QString, line);

    // Constructed in default mode, unlike the ChildProcess tests; faults are queued on the object
    // instead of passed as options.
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    // Queued for this one path; the row's checks show that it is taken by a single request.
    server.queueFault("/packages/setup.exe", fault);
    const QString url = server.baseUrl() + "/packages/setup.exe";

    QElapsedTimer clock;
    clock.start();
    const HttpResult faulted = fetch(url);
    QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(faulted.status, status);
    if (bodyBytes >= 0)
        QCOMPARE(faulted.body, m_package.left(bodyBytes));
    // The status fault's body is compared after trimming whitespace.
    if (fault.kind == ServerFault::Kind::Status)
        QCOMPARE(faulted.body.trimmed(), QByteArray("{\"NeedUpdate\":0}"));
    if (fault.kind == ServerFault::Kind::Redirect)
        QCOMPARE(faulted.location, (url + "?again").toUtf8());
    // On failure, every request line logged so far is printed.
    QVERIFY2(!server
                  .waitForRequest(
                      QRegularExpression("^GET /packages/setup.exe " + QRegularExpression::escape(line)))
                  .isEmpty(),
             qPrintable(server.requestLines().join('\n')));

    // Taken once: the next request is served as usual.
    const HttpResult next = fetch(url);
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body, m_package);
    // requests() counts both GETs on this path, the faulted one and the normal one.
    QCOMPARE(server.requests("/packages/setup.exe"), 2);
    QVERIFY(server.stop());
}

void TestUpdateServer::queuedFaultsAreTakenInOrderByGets()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    server.queueFault("/packages/setup.exe", ServerFault::status(500));
    server.queueFault("/packages/setup.exe", ServerFault::dropAfter(100));
    server.queueFault("/packages/other.bin", ServerFault::status(404));
    const QString url = server.baseUrl() + "/packages/setup.exe";

    // A downloader's HEAD asks for the length only; the faults wait for the GETs.
    QNetworkReply* head = m_network.head(QNetworkRequest(QUrl(url)));
    // The spy is created after head(); the reply only progresses once wait() runs the event loop.
    QSignalSpy headFinished(head, &QNetworkReply::finished);
    QVERIFY(headFinished.wait(10000));
    QCOMPARE(head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The HEAD reports the full 1000 bytes and consumes no queued fault.
    QCOMPARE(head->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(m_package.size()));
    head->deleteLater();

    // The first queued fault for this path: status 500.
    QCOMPARE(fetch(url).status, 500);
    // The second fault, dropAfter(100), applied to bytes=200-: the body is file bytes 200 through
    // 299.
    QCOMPARE(fetch(url, "bytes=200-").body, m_package.mid(200, 100));
    // This path's queue is now empty, so the range is served fully as a 206 for bytes 300 through
    // 999.
    const HttpResult third = fetch(url, "bytes=300-");
    QCOMPARE(third.status, 206);
    QCOMPARE(third.body, m_package.mid(300));
    // Another path's fault stays for that path.
    QCOMPARE(fetch(server.baseUrl() + "/packages/other.bin").status, 404);
    // That fault was used up by the previous request too, so other.bin now arrives whole.
    QCOMPARE(fetch(server.baseUrl() + "/packages/other.bin").body, m_package);
    QVERIFY(server.stop());
}

void TestUpdateServer::queuedStallHoldsUntilReleased()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    // Stalls the first GET on this path after 300 bytes, until releaseStalls() is called.
    server.queueFault("/packages/setup.exe", ServerFault::stallAfter(300));

    QNetworkReply* stalled = nullptr;
    fetch(server.baseUrl() + "/packages/setup.exe", QByteArray(), &stalled);
    QByteArray received;
    connect(stalled, &QNetworkReply::readyRead, this, [&] { received += stalled->readAll(); });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 300, 10000);
    QCOMPARE(server.waitForRequest(QRegularExpression("^GET /packages/setup.exe ")),
             QString("GET /packages/setup.exe range=- status=200 bytes=300 fault=stall"));
    QSignalSpy finished(stalled, &QNetworkReply::finished);
    // No finish within 500 ms shows that the stall holds.
    QVERIFY(!finished.wait(500));
    QCOMPARE(received.size(), 300);

    // Released, the same response goes on to its end.
    server.releaseStalls();
    // Accepts a finish that has already arrived as well as one within the next 10 s.
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    // Picks up bytes that arrived after the readyRead lambda last ran.
    received += stalled->readAll();
    QCOMPARE(stalled->error(), QNetworkReply::NoError);
    // The released response continues where it stopped: 300 + 700 bytes make the whole file, with
    // no error.
    QCOMPARE(received, m_package);
    stalled->deleteLater();
    QVERIFY(server.stop());
}

// Creates a QCoreApplication without a GUI; its event loop is enough for the network replies and
// signal spies.
QTEST_GUILESS_MAIN(TestUpdateServer)
#include "tst_updateserver.moc"
