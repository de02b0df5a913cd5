/*
 * Drives UpdateManager's update check and download against a reference server and against a small
 * httplib server of the file's own, judging each case by the updateInfo and errorInfo signals,
 * which QSignalSpy records. Each test sets the manager's fields directly, calls checkUpdate, waits
 * for one signal, and then checks that no further signal arrives, reading what the server logged
 * about the requests it received. init gives every test a fresh temporary folder holding
 * description.json and a packages folder, and serverFiles hands both to the reference server.
 * Helpers run the proxy cases again in a network namespace of their own with tinyproxy in front,
 * and they build a gzip body and read /proc memory figures for the case where the server sends a
 * compressed body.
 */
#include "buildsettings.h"
#include "logcapture.h"
#include "privatefolder.h"
#include "referenceserver.h"
#include "setupdatemessage.h"
#include "testcertificates.h"
#include "testenv.h"
#include "timingslack.h"
#include "updatemanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <mutex>
#include <thread>

namespace {

// The address the server listens on inside the proxy case's network namespace.
const QString namespaceAddress = "10.77.0.1";
// Set in the environment of the child that runNetworkNamespace starts, so that the child runs the
// proxy case itself instead of starting yet another child.
const char* const proxyNamespaceMarker = "UPDATER_TEST_IN_NETWORK_NAMESPACE";

// Runs this test binary again with `testArguments` inside a new network namespace, in which lo is
// up and holds namespaceAddress. Returns -1 when no namespace can be made, which callers turn into
// a skip, and otherwise the child's exit code, with its merged output in `output`.
int runInNetworkNamespace(const QStringList& testArguments, QString* output)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(proxyNamespaceMarker, "1");
    child.setProcessEnvironment(environment);
    // `a && b || exit 125` exits with 125 when either ip command fails, and 125 tells that case
    // apart from a failing test. `exec "$@"` then replaces the shell with the test binary and its
    // arguments.
    const QString setUp = QString("ip link set lo up && ip addr add %1/32 dev lo || exit 125; exec \"$@\"")
                              .arg(namespaceAddress);
    // As root, only a new network namespace is needed. Otherwise -U maps the user to root in a new
    // user namespace so that ip may configure lo. The "sh" after the script becomes $0, so the
    // binary and the test arguments become "$@".
    child.start("unshare", QStringList{geteuid() == 0 ? "-n" : "-Urn", "sh", "-c", setUp, "sh",
                                       QCoreApplication::applicationFilePath()} +
                               testArguments);
    // Waits up to 300000 ms, five minutes, which covers the 60 s download wait of the child's row.
    const bool finished = child.waitForFinished(300000);
    *output = QString::fromLocal8Bit(child.readAll());
    if (!finished)
        return child.error() == QProcess::FailedToStart ? -1 : 1;
    // Exit 125 comes from the setup script. Exit 1 together with unshare's own "unshare:" message
    // means unshare itself refused. Both mean the namespace could not be made.
    if (child.exitCode() == 125 || (child.exitCode() == 1 && output->contains("unshare:")))
        return -1;
    return child.exitCode();
}

// tinyproxy on a free port of 127.0.0.1, logging every request to `logPath`; http_proxy points at
// it for this process and the worker it starts.
bool startTinyproxy(QProcess& tinyproxy, const QString& logPath)
{
    // Listens on an ephemeral loopback port only to learn a port number that is free at that
    // moment, then closes it so tinyproxy can take it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return false;
    const quint16 port = probe.serverPort();
    probe.close();
    const QString config = logPath + ".conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The proxy accepts connections only on and from 127.0.0.1. LogLevel Connect writes each
    // request line to the log, which the download case later searches.
    file.write(
        QString("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Connect\nAllow 127.0.0.1\n")
            .arg(port)
            .arg(logPath)
            .toUtf8());
    file.close();
    tinyproxy.setProcessChannelMode(QProcess::ForwardedChannels);
    // -d keeps tinyproxy in the foreground, so it stays the child that QProcess owns and can
    // terminate; -c points it at the config written above.
    tinyproxy.start("tinyproxy", {"-d", "-c", config});
    if (!tinyproxy.waitForStarted(5000))
        return false;
    // Tries a loopback connection, each attempt waiting up to 200 ms, until one succeeds or 10 s
    // have passed, so the caller only goes on once the proxy accepts.
    const bool listening = QTest::qWaitFor(
        [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        },
        10000);
    // http_proxy is set even when the proxy never listened; the return value reports that.
    // Processes started later, such as the download worker, inherit the variable.
    qputenv("http_proxy", QString("http://127.0.0.1:%1").arg(port).toLatin1());
    return listening;
}

QString md5Hex(const QByteArray& signingText)
{
    // Lower-case hex MD5, in the form the query's verify parameter carries.
    return QString(QCryptographicHash::hash(signingText, QCryptographicHash::Md5).toHex());
}

// A gzip body that inflates to `mebibytes` MiB of zeros while only about a thousandth of that
// goes over the wire. Every MiB is compressed after a full flush, which resets the compressor,
// so one compressed MiB is made once and repeated; the end and the trailer are written by hand.
QByteArray gzipBomb(int mebibytes)
{
    // One MiB of zeros is the unit that every compressed block stands for.
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream stream{};
    // windowBits 16 + MAX_WBITS makes deflate write a gzip header. Level 9 with memLevel 9 gives
    // the smallest output. On failure the empty result makes inflatedSize return -1, so the
    // fixture check in the test fails.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // Compresses the whole MiB in one deflate call; 64 KiB of output is far more than one MiB of
    // zeros needs at level 9.
    const auto compressMebibyte = [&stream, &zeros] {
        QByteArray out(64 * 1024, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        // Z_FULL_FLUSH consumes all input, ends the output on a byte boundary, and resets the
        // history, so every later MiB compresses to the same bytes and can be copied.
        deflate(&stream, Z_FULL_FLUSH);
        // Keeps only the bytes deflate wrote: the buffer size minus what is left in avail_out.
        out.truncate(out.size() - int(stream.avail_out));
        return out;
    };
    // Only the first call emits the gzip header, so `next` is the repeatable unit without it.
    const QByteArray first = compressMebibyte(); // with the gzip header
    const QByteArray next = compressMebibyte();
    // The stream is never finished with Z_FINISH; the final block and the gzip trailer are
    // appended by hand below.
    deflateEnd(&stream);

    QByteArray body = first;
    // Reserves room for the header block, mebibytes - 1 copies of `next`, and 10 more bytes: 2 for
    // the final block and 8 for the trailer.
    body.reserve(first.size() + next.size() * (mebibytes - 1) + 10);
    for (int i = 1; i < mebibytes; ++i)
        body += next;
    // An empty final block, then the CRC-32 and the length of everything inflated.
    body += QByteArray::fromHex("0300");
    // The CRC-32 of one MiB of zeros, computed once.
    const uLong mebibyteCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    uLong crc = 0;
    // crc32_combine appends one MiB's CRC at a time, giving the CRC of `mebibytes` MiB of zeros
    // without ever holding them in memory.
    for (int i = 0; i < mebibytes; ++i)
        crc = crc32_combine(crc, mebibyteCrc, zeros.size());
    // The gzip trailer is the CRC-32 and then the inflated length modulo 2^32. For 3000 MiB that
    // is 3000 × 1048576 = 3145728000 bytes, which still fits in 32 bits.
    const quint32 trailer[2] = {quint32(crc), quint32(quint64(mebibytes) * zeros.size())};
    // Writes each 32-bit word least significant byte first, the byte order the gzip format uses.
    for (quint32 word : trailer)
        for (int shift = 0; shift < 32; shift += 8)
            body += char((word >> shift) & 0xff);
    return body;
}

// How many bytes a gzip body inflates to, counted without keeping them; -1 unless it is whole.
qint64 inflatedSize(const QByteArray& body)
{
    // 16 + MAX_WBITS expects a gzip wrapper and checks its CRC and length when the stream ends.
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return -1;
    // A single 256 KiB buffer is reused for every inflate call; only the count of inflated bytes
    // is kept.
    QByteArray out(256 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    qint64 total = 0;
    int result = Z_OK;
    // Z_OK means more output may come. Z_STREAM_END, Z_BUF_ERROR or a data error ends the loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        total += out.size() - int(stream.avail_out);
    }
    inflateEnd(&stream);
    // The body counts as whole only if the gzip stream ended, which includes its CRC and length
    // check, and no input is left after it.
    return result == Z_STREAM_END && stream.avail_in == 0 ? total : -1;
}

// A kilobyte figure of this process's /proc status ("VmRSS", "VmHWM"), or -1.
qint64 statusKilobytes(const QByteArray& field)
{
    // Lines in this file read like "VmRSS:    1234 kB". The field name, the colon and the spaces
    // are dropped, the first word is taken, and toLongLong gives 0 when that word is not a number.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak of this process's resident memory afresh; false where the kernel cannot.
bool resetPeakMemory()
{
    QFile clearRefs("/proc/self/clear_refs");
    // Writing "5" to clear_refs resets VmHWM to the current resident size, a Linux feature. The
    // result is true only when the file opens and the single byte is written.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// An update server that answers /update with a compressed body whatever the client asked for,
// as a hostile one would: with its length, or in chunks without one.
class CompressingServer
{
public:
    // The type used for the response that carries a Content-Length.
    static constexpr const char* kBombType = "application/octet-stream";

    CompressingServer(QByteArray body, bool withLength) : m_body(std::move(body))
    {
        m_server.Get("/update", [this, withLength](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on the server's thread while acceptEncoding() is read from the
                // test's thread, so both take the mutex.
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_acceptEncoding = req.get_header_value("Accept-Encoding");
            }
            res.set_header("Content-Encoding", "gzip");
            // A type that httplib does not compress once more on its own.
            if (withLength) {
                // set_content sends the body with a Content-Length.
                res.set_content(m_body.constData(), size_t(m_body.size()), kBombType);
                return;
            }
            // With no length, the body goes out in 64 KiB chunks; httplib passes the next offset,
            // and sink.done() ends the response once all of `m_body` is sent.
            res.set_chunked_content_provider(
                "application/json", [this](size_t offset, httplib::DataSink& sink) {
                    const size_t size = size_t(m_body.size());
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    const size_t length = std::min<size_t>(64 * 1024, size - offset);
                    // sink.write's result is returned; a false result ends the response, for
                    // example once the client has closed the connection.
                    return sink.write(m_body.constData() + offset, length);
                });
        });
        // bind_to_any_port returns the chosen port, or a negative value when binding fails; no
        // thread is started then, and isListening() reports false.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port > 0)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~CompressingServer()
    {
        // stop() makes listen_after_bind return, and the join waits for the thread before the
        // members that its handlers use are destroyed.
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool isListening() const { return m_port > 0; }
    QString updateUrl() const { return QString("http://127.0.0.1:%1/update").arg(m_port); }
    // The Accept-Encoding of the last query, once one has come.
    std::string acceptEncoding() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_acceptEncoding;
    }

private:
    // Set only in the constructor and then only read, so the server thread reads it without the
    // mutex.
    const QByteArray m_body;
    httplib::Server m_server;
    int m_port = -1;
    std::thread m_thread;
    // Mutable so that the const acceptEncoding() can lock it.
    mutable std::mutex m_mutex;
    std::string m_acceptEncoding;
};

// The reply that init writes for every test: NeedUpdate 1 and version 2.0.1.
// serverReceivesTheQueryAsBuilt expects exactly these members back from updateInfo.
const QByteArray kDescription =
    "{\"NeedUpdate\":1,\"Version\":\"2.0.1\",\"LanchApplication\":\"setup.exe\","
    "\"upgrade_type\":101,\"Release Date\":\"2024-05-01\",\"What's News\":\"Faster.\"}";

} // namespace

class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    // QTest installs its own message handler when it starts; the capture goes on top of it.
    void initTestCase() { LogCapture::install(); }
    // Runs before each test function, and before each of its data rows, so no test sees another's
    // files.
    void init();

    void shippedDefaults();
    void queryUrl_data();
    void queryUrl();
    void serverReceivesTheQueryAsBuilt();
    void answers_data();
    void answers();
    void errors_data();
    void errors();
    void unreadableAnswers_data();
    void unreadableAnswers();
    void timeOutReportsOnceAndIgnoresTheLateReply();
    void watchdogCoversTheRedirects();
    void endlessBodyIsCutAtTheSizeLimit();
    void slowEndlessBodyIsDroppedAtTheWatchdog();
    void selfRedirectStopsAfterFiveRedirects();
    void redirectsOutsideTheWebAreRefused_data();
    void redirectsOutsideTheWebAreRefused();
    void compressedBombIsNeverInflated_data();
    void compressedBombIsNeverInflated();
    void onlyWebAddressesAreAsked_data();
    void onlyWebAddressesAreAsked();
    void refusedAddressIsToldFromTheEventLoop();
    void emptyAddressAsksTheDefaultEndpoint_data();
    void emptyAddressAsksTheDefaultEndpoint();
    void placeholdersStayText_data();
    void placeholdersStayText();
    void serverAcceptsTheSignature_data();
    void serverAcceptsTheSignature();
    void downloadRunsThroughTheWorker_data();
    void downloadRunsThroughTheWorker();
    void untrustedCertificateFailsTheCheck();

private:
    void writeDescription(const QByteArray& body);
    QStringList serverFiles() const;

    TestEnvironment m_env;
    // Held by pointer so that init can replace it; reset() deletes the previous temporary folder.
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestUpdateManager::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    // The reference server serves package files from this folder, given through serverFiles.
    QDir(m_files->path()).mkpath("packages");
    writeDescription(kDescription);
}

void TestUpdateManager::writeDescription(const QByteArray& body)
{
    // Truncate so that a shorter description leaves nothing of the longer one written before it.
    QFile file(m_files->filePath("description.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
}

QStringList TestUpdateManager::serverFiles() const
{
    // The options that tell the reference server which description file and which packages folder
    // to serve.
    return {"--description", m_files->filePath("description.json"), "--packages",
            m_files->filePath("packages")};
}

void TestUpdateManager::shippedDefaults()
{
    // Both values come from the build settings; the organisation word is what the key's %7 is
    // filled with, as placeholdersStayText shows.
    QCOMPARE(QString(UPDATER_SIGNING_KEY), QString("^~&%7*!@"));
    QCOMPARE(QString(UPDATER_ORGANIZATION_WORD), QString("Vellumcore"));

    UpdateManager manager;
    // A fresh manager times out after 50000 ms, asks the built-in address, and sends no
    // package_type.
    QCOMPARE(manager.timeoutInterval(), 50000);
    QCOMPARE(manager.m_strServerAddr, QString("http://127.0.0.1:8080/update"));
    QCOMPARE(manager.m_strOrganization, QString("Vellumcore"));
    QVERIFY(manager.m_strPackageType.isEmpty());
}

void TestUpdateManager::queryUrl_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("packageType");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("url");

    const QString endpoint = "http://127.0.0.1:8080/update";
    // The query starts with "?&" and carries a, lang, pid, platform and v in that order, then
    // verify; package_type is added after verify only when it is set.
    QTest::newRow("default parameters")
        << "en"
        << "2834"
        << "win"
        << "1.0.0" << QString() << "Vellumcore"
        << endpoint + "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=624406167f6fdfe863ef5f57825dcaa5";
    // The verify value is the same as in the first row, so package_type is outside the signed
    // text.
    QTest::newRow("package type after an unchanged signature")
        << "en"
        << "2834"
        << "win"
        << "1.0.0"
        << "full"
        << "Vellumcore"
        << endpoint + "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=624406167f6fdfe863ef5f57825dcaa5&"
                      "package_type=full";
    // verify is the MD5 of the query's parameters without the leading '&', followed by "&key=" and
    // the shipped key with the organisation word in place of its %7; changing the word changes the
    // value.
    QTest::newRow("another organisation word")
        << "en"
        << "2834"
        << "win"
        << "1.0.0" << QString() << "Otherword"
        << endpoint + "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=" +
               md5Hex("a=u&lang=en&pid=2834&platform=win&v=1.0.0&key=^~&Otherword*!@");
    // No value is percent-encoded: the space in the version goes as it is into both the address
    // and the signed text.
    QTest::newRow("other parameters, unencoded")
        << "zh-CN"
        << "77"
        << "mac"
        << "3.2.1 beta"
        << "lite"
        << "Vellumcore"
        << endpoint + "?&a=u&lang=zh-CN&pid=77&platform=mac&v=3.2.1 beta&verify=" +
               md5Hex("a=u&lang=zh-CN&pid=77&platform=mac&v=3.2.1 beta&key=^~&Vellumcore*!@") +
               "&package_type=lite";
}

void TestUpdateManager::queryUrl()
{
    QFETCH(QString, lang);
    QFETCH(QString, pid);
    QFETCH(QString, platform);
    QFETCH(QString, version);
    QFETCH(QString, packageType);
    QFETCH(QString, organization);
    QFETCH(QString, url);

    UpdateManager manager;
    manager.m_strLang = lang;
    manager.m_strPid = pid;
    manager.m_strPlatForm = platform;
    manager.m_strVersion = version;
    manager.m_strPackageType = packageType;
    manager.m_strOrganization = organization;
    // getUpdateConfig only builds the text of the address; nothing goes over the network here.
    QCOMPARE(manager.getUpdateConfig(), url);
}

void TestUpdateManager::serverReceivesTheQueryAsBuilt()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    UpdateManager manager;
    // Only the address is changed; every other field keeps the defaults that shippedDefaults
    // checks.
    manager.m_strServerAddr = server.updateUrl();
    manager.m_strPackageType = "full";
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    // The check is asynchronous: its result comes as a signal, which the spy waits for.
    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(info.count(), 1);
    // The first argument says whether an update is needed, and the second holds the reply's
    // members as a QVariantHash.
    QCOMPARE(info.at(0).at(0).toBool(), true);
    // JSON numbers arrive as doubles, so NeedUpdate and upgrade_type are compared as 1.0 and
    // 101.0.
    const QVariantHash expected{
        {"NeedUpdate", 1.0},     {"Version", "2.0.1"},           {"LanchApplication", "setup.exe"},
        {"upgrade_type", 101.0}, {"Release Date", "2024-05-01"}, {"What's News", "Faster."}};
    QCOMPARE(info.at(0).at(1).value<QVariantHash>(), expected);

    const QString url = manager.getUpdateConfig();
    // The path and query that the server should log: the address without the server's base.
    const QString target = url.mid(server.baseUrl().size());
    // Compared up to the byte count, which depends on whether the answer went out compressed.
    const QString logged = server.waitForRequest(QRegularExpression("^GET /update"));
    // The server logs "GET <target> range=- status=200 bytes=<n>"; only the part before the count
    // is compared.
    QVERIFY2(logged.startsWith(QString("GET %1 range=- status=200 bytes=").arg(target)), qPrintable(logged));

    // The package's file name is LanchApplication with the version put in front of its extension:
    // "setup" + "2.0.1" + ".exe" in the private folder.
    QCOMPARE(manager.getUpdateFilePath(), privateFolderPath() + "/setup2.0.1.exe");
    QVERIFY(server.stop());
}

void TestUpdateManager::answers_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QStringList>("requests");

    // Hits are compared by method and path with "?" appended, and the log lines by this prefix.
    const QStringList asked{"GET /update?"};
    QTest::newRow("update available") << kDescription << QStringList() << true << asked;
    // NeedUpdate 0 gives false and an empty hash, and it is no error.
    QTest::newRow("no update") << QByteArray("{\"NeedUpdate\":0,\"Version\":\"2.0.1\"}") << QStringList()
                               << false << asked;
    // A reply object without NeedUpdate is read as "no update", not as an unreadable answer.
    QTest::newRow("object without NeedUpdate")
        << QByteArray("{\"Version\":\"2.0.1\"}") << QStringList() << false << asked;
    // A 301 is followed: the second request goes to /update/moved and its answer is the one
    // reported.
    QTest::newRow("301 followed") << kDescription << QStringList{"--redirect", "301"} << true
                                  << QStringList{"GET /update?", "GET /update/moved?"};
}

void TestUpdateManager::answers()
{
    QFETCH(QByteArray, description);
    QFETCH(QStringList, options);
    QFETCH(bool, flag);
    QFETCH(QStringList, requests);

    writeDescription(description);
    ReferenceServer server;
    // The extra options, for example the redirect, go after the file options.
    QVERIFY(server.start(serverFiles() + options));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(0).toBool(), flag);
    if (flag)
        QCOMPARE(info.at(0).at(1).value<QVariantHash>().value("Version").toString(), QString("2.0.1"));
    else
        QVERIFY(info.at(0).at(1).value<QVariantHash>().isEmpty());

    // A request's line is written by the server's thread once its answer has gone out, so a
    // redirect's line may come after the line of the request it led to; the server's list of
    // requests keeps the order they came in.
    QTRY_COMPARE(server.requestLines().size(), requests.size());
    const QStringList lines = server.requestLines();
    const QList<ReferenceServer::Hit> hits = server.hits();
    QCOMPARE(hits.size(), requests.size());
    for (int i = 0; i < requests.size(); ++i) {
        // Each expected request must appear somewhere among the log lines, in any order, because
        // of the ordering the comment above describes.
        QVERIFY2(
            !lines.filter(QRegularExpression("^" + QRegularExpression::escape(requests.at(i)))).isEmpty(),
            qPrintable(lines.join('\n')));
        // Hits keep arrival order but carry no query, hence the "?" that makes them comparable
        // with the expected prefixes.
        QCOMPARE(hits.at(i).method + " " + hits.at(i).path + "?", requests.at(i));
    }
    QVERIFY(server.stop());
}

void TestUpdateManager::errors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("words");

    // The error text must contain the HTTP reason phrase of the server's status.
    QTest::newRow("404") << "/nothing" << QString() << false << "Not Found";
    // The reference server recomputes the signature, and one made with another organisation word
    // gets 403.
    QTest::newRow("403 for a signature the server does not accept") << "/update"
                                                                    << "Otherword" << false << "Forbidden";
    // Here the address is replaced below by a port on which nothing listens.
    QTest::newRow("connection refused") << "/update" << QString() << true << "Connection refused";
}

void TestUpdateManager::errors()
{
    QFETCH(QString, path);
    QFETCH(QString, organization);
    QFETCH(bool, refused);
    QFETCH(QString, words);

    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    QString base = server.baseUrl();
    if (refused) {
        // A port that was just free and is closed again: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The port was free a moment ago and is closed again, so the connection is refused.
        base = QString("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    }
    UpdateManager manager;
    manager.m_strServerAddr = base + path;
    // An empty column keeps the shipped organisation word.
    if (!organization.isEmpty())
        manager.m_strOrganization = organization;
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    // Exactly one errorInfo and no updateInfo: a failed check reports once.
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
    const QString text = error.at(0).at(0).toString();
    QVERIFY2(text.contains(words), qPrintable(text));
    QVERIFY(server.stop());
}

// The reference server speaks TLS with a certificate from a throw-away authority that the machine
// does not trust. The query fails on its failure path before any request reaches the server; a
// client that is given the authority shows that the same server answers.
void TestUpdateManager::untrustedCertificateFailsTheCheck()
{
    const TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
    ReferenceServer server;
    // The certificate options make the reference server answer only over TLS, as the https check
    // below shows.
    QVERIFY(server.start(serverFiles() + certificates.serverOptions()));
    QVERIFY(server.updateUrl().startsWith("https://"));

    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);
    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
    // The query fails with an SSL error text from the TLS handshake.
    QVERIFY2(error.at(0).at(0).toString().contains("SSL"), qPrintable(error.at(0).at(0).toString()));
    // No request line is logged, because the handshake fails before any HTTP request is sent.
    QVERIFY2(server.requestLines().isEmpty(), qPrintable(server.requestLines().join('\n')));

    // A client that trusts the test's authority gets the server's 404 for a package that does not
    // exist, so the server itself does answer.
    QCOMPARE(certificates.statusForTrustingClient(server.baseUrl() + "/packages/none"), 404);
    QVERIFY(!server.waitForRequest(QRegularExpression("^GET /packages/none ")).isEmpty());
    QVERIFY(server.stop());
}

void TestUpdateManager::unreadableAnswers_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("body not JSON") << QByteArray("<html>busy</html>") << QStringList();
    QTest::newRow("JSON array") << QByteArray("[{\"NeedUpdate\":1}]") << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList();
    // A 302 is not followed, unlike a 301; its own body is read and is no description, so the
    // check fails.
    QTest::newRow("302 not followed, its text read") << kDescription << QStringList{"--redirect", "302"};
}

// A reply that is not an update description at all is a failed check, not "nothing newer".
void TestUpdateManager::unreadableAnswers()
{
    QFETCH(QByteArray, description);
    QFETCH(QStringList, options);

    writeDescription(description);
    ReferenceServer server;
    QVERIFY(server.start(serverFiles() + options));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    // All four rows fail with this exact text, not with "no update".
    QCOMPARE(error.at(0).at(0).toString(), QString("The reply is not an update description"));
    // No updateInfo comes after the error either.
    QVERIFY(!info.wait(200));
    QCOMPARE(error.count(), 1);
    // One request only: the check neither retries nor follows the 302.
    QCOMPARE(server.requestLines().size(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::timeOutReportsOnceAndIgnoresTheLateReply()
{
    ReferenceServer server;
    // The server delays its first answer to /update by 1500 ms, and only that one, so the later
    // check is answered at once.
    QVERIFY(server.start(serverFiles() << "--delay"
                                       << "1500"
                                       << "--fault-path"
                                       << "/update"
                                       << "--fault-times"
                                       << "1"));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    // 200 ms is far shorter than the 1500 ms delay, so the watchdog fires first.
    manager.setTimeoutInterval(200);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(5000));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection timed out"));
    QCOMPARE(info.count(), 0);

    // The late answer reaches the client moments after the server logs it.
    QVERIFY(!server.waitForRequest(QRegularExpression("status=200 .*fault=delay$"), 10000).isEmpty());
    QVERIFY(!info.wait(500));
    QCOMPARE(error.count(), 1);

    // The next check is watched and answered afresh.
    manager.setTimeoutInterval(10000);
    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(info.at(0).at(0).toBool(), true);
    QCOMPARE(error.count(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::watchdogCoversTheRedirects()
{
    ReferenceServer server;
    // The first request is redirected with a 301 to /update/moved, and only the redirected request
    // is delayed by 1500 ms.
    QVERIFY(server.start(serverFiles() << "--redirect"
                                       << "301"
                                       << "--delay"
                                       << "1500"
                                       << "--fault-path"
                                       << "/update/moved"));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    // The 500 ms time-out must cover the whole check, the redirect included.
    manager.setTimeoutInterval(500);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    QElapsedTimer elapsed;
    elapsed.start();
    manager.checkUpdate();
    // kTimingSlackMs is the allowance for a loaded machine on top of the 500 ms.
    QVERIFY(error.wait(500 + kTimingSlackMs));
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection timed out"));
    // Less than 1500 ms shows the check did not wait for the delayed answer of the redirected
    // request.
    QVERIFY(elapsed.elapsed() < 1500);
    // The redirected request was asked for, and its late answer never reaches the client.
    QVERIFY(
        !server.waitForRequest(QRegularExpression("^GET /update/moved\\?.* fault=delay$"), 10000).isEmpty());
    QVERIFY(!info.wait(500));
    QCOMPARE(error.count(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::endlessBodyIsCutAtTheSizeLimit()
{
    ReferenceServer server;
    QVERIFY(server.start());
    // The server answers /update with a body that never ends.
    server.queueFault("/update", ServerFault::endless());
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    // 30 s is long enough that the size limit, not the watchdog, ends the check.
    manager.setTimeoutInterval(30000);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(30000));
    // At the limit, not at the watchdog.
    QVERIFY2(error.at(0).at(0).toString().contains("larger than 1048576 bytes"),
             qPrintable(error.at(0).at(0).toString()));
    QCOMPARE(info.count(), 0);

    // The connection is closed, so the server stops: what it sent beyond the limit is only what
    // the sockets' buffers held. Left running, it sends hundreds of megabytes a second.
    QTRY_COMPARE_WITH_TIMEOUT(server.bodiesCutByClient(), 1, 10000);
    const qint64 sent = server.bodyBytesSent();
    // Less than 64 MiB sent overall, far below what a running server would send in the time the
    // test takes.
    QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
    // For 300 ms after that, the server sends nothing more, and no second error comes.
    QVERIFY(!error.wait(300));
    QCOMPARE(server.bodyBytesSent(), sent);
    QCOMPARE(error.count(), 1);
}

void TestUpdateManager::slowEndlessBodyIsDroppedAtTheWatchdog()
{
    // A few bytes every 50 ms: the body never ends, and the server notices at once that the
    // client has gone.
    ReferenceServer server;
    QVERIFY(server.start());
    // The argument sets how the body trickles; the client must stop it at the time-out.
    server.queueFault("/update", ServerFault::endless(800));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(500);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    QElapsedTimer elapsed;
    elapsed.start();
    manager.checkUpdate();
    QVERIFY(error.wait(500 + kTimingSlackMs));
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection timed out"));
    // Never early: a coarse timer may fire 5 % before its time.
    QVERIFY2(elapsed.elapsed() >= 500, qPrintable(QString::number(elapsed.elapsed())));
    // The request is aborted with the time-out, not left reading in the background.
    QTRY_COMPARE_WITH_TIMEOUT(server.bodiesCutByClient(), 1, 500 + kTimingSlackMs);
    QVERIFY(!error.wait(300));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
}

void TestUpdateManager::selfRedirectStopsAfterFiveRedirects()
{
    // Two checks' worth of redirects to the very address asked for.
    ReferenceServer server;
    QVERIFY(server.start());
    // Twelve redirects of /update to itself are queued, six for each of the two checks below.
    server.queueFault("/update", ServerFault::redirect("{{self}}"), 12);
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(30000);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QVERIFY2(error.at(0).at(0).toString().contains("More than 5 redirects"),
             qPrintable(error.at(0).at(0).toString()));
    // Six requests: the first and five redirects followed; the redirect in the sixth answer is
    // refused as the one over the limit.
    QCOMPARE(server.requests("/update"), 6);
    // Nothing goes on asking once the check has failed.
    QVERIFY(!error.wait(500));
    // For 500 ms after the failure no further request arrives, so the count is still 6.
    QCOMPARE(server.requests("/update"), 6);
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);

    // The next check counts its redirects afresh.
    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    // The second check makes six requests of its own, 12 in all; a redirect count carried over
    // from the first check would stop it sooner.
    QCOMPARE(server.requests("/update"), 12);
}

void TestUpdateManager::redirectsOutsideTheWebAreRefused_data()
{
    QTest::addColumn<QString>("target");

    // Local content that must never be read: if a redirect were followed to it, its text would
    // show up in the update info or in the log.
    const QByteArray secret = "{\"NeedUpdate\":1,\"Version\":\"6.6.6\",\"What's News\":\"local secret\"}";
    // Replaced below by the path of the description file, which then holds the secret.
    QTest::newRow("file") << QString("file://{{description}}");
    QTest::newRow("data") << "data:application/json;base64," + QString::fromLatin1(secret.toBase64());
    QTest::newRow("ftp") << "ftp://127.0.0.1/description.json";
    // Even a relative redirect without a scheme is refused.
    QTest::newRow("relative, no scheme") << "/update/moved";
}

void TestUpdateManager::redirectsOutsideTheWebAreRefused()
{
    QFETCH(QString, target);

    writeDescription("{\"NeedUpdate\":1,\"Version\":\"6.6.6\",\"What's News\":\"local secret\"}");
    target.replace("{{description}}", m_files->filePath("description.json"));
    // Cleared so that only this check's log lines are searched for the secret.
    LogCapture::clear();
    ReferenceServer server;
    QVERIFY(server.start());
    server.queueFault("/update", ServerFault::redirect(target.toStdString()));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QVERIFY2(error.at(0).at(0).toString().contains("refused"), qPrintable(error.at(0).at(0).toString()));
    QVERIFY(!info.wait(300));
    // Only the first request reached the server; the refused redirect led to no request at all.
    QCOMPARE(server.requests("/update"), 1);
    QVERIFY(!LogCapture::contains("local secret"));
}

void TestUpdateManager::compressedBombIsNeverInflated_data()
{
    QTest::addColumn<int>("mebibytes");
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<QString>("words");

    // Under the cap on the wire: read whole, and still compressed, it is no description.
    QTest::newRow("1 GiB packed into 1 MiB, with its length") << 1000 << true << "not an update description";
    // The second row's body is over 1 MiB on the wire, so counting it as it arrives ends the check
    // at the size limit.
    QTest::newRow("3 GiB packed into 3 MiB, in chunks without a length")
        << 3000 << false << "larger than 1048576 bytes";
}

// A server that compresses the answer although the query asked it not to: the body is counted as
// it arrives and never inflated, so the check fails at once with next to no memory spent.
void TestUpdateManager::compressedBombIsNeverInflated()
{
    QFETCH(int, mebibytes);
    QFETCH(bool, withLength);
    QFETCH(QString, words);

    // The fixture is what it claims: a small bomb made the same way inflates to its full size.
    QCOMPARE(inflatedSize(gzipBomb(3)), qint64(3) * 1024 * 1024);
    const QByteArray bomb = gzipBomb(mebibytes);
    // Under 1100 bytes for every inflated MiB, so 1000 MiB goes out in about a megabyte.
    QVERIFY(bomb.size() < mebibytes * 1100);
    CompressingServer server(bomb, withLength);
    QVERIFY(server.isListening());
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    // The peak is reset before the check, so that VmHWM afterwards measures the check alone.
    if (!resetPeakMemory())
        QSKIP("this kernel cannot reset the peak of a process's memory");
    const qint64 before = statusKilobytes("VmRSS");
    QVERIFY(before > 0);
    manager.checkUpdate();
    QVERIFY(error.wait(30000));
    // How far the peak rose above the resident size measured before the check, in KiB.
    const qint64 grown = statusKilobytes("VmHWM") - before;
    // Under 64 × 1024 KiB, that is 64 MiB, where inflating the body would need at least 1 GiB.
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("the peak grew by %1 KiB").arg(grown)));
    qInfo("peak memory grew by %lld KiB during the check", grown);

    // The query asked for the identity encoding; the server compressed the body anyway.
    QCOMPARE(server.acceptEncoding(), std::string("identity"));
    const QString text = error.at(0).at(0).toString();
    QVERIFY2(text.contains(words), qPrintable(text));
    QVERIFY(!info.wait(300));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
}

void TestUpdateManager::onlyWebAddressesAreAsked_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("words"); // empty: the address is asked and answers

    const QString notWeb = "is not an http or https address";
    const QByteArray secret = "{\"NeedUpdate\":1,\"Version\":\"6.6.6\",\"What's News\":\"local secret\"}";
    // {{description}} and {{port}} are replaced in the test by the description file's path and the
    // reference server's port.
    QTest::newRow("file") << "file://{{description}}" << notWeb;
    QTest::newRow("qrc") << "qrc:/qml/MessageBox.qml" << notWeb;
    QTest::newRow("ftp") << "ftp://127.0.0.1:{{port}}/update" << notWeb;
    QTest::newRow("data") << "data:application/json;base64," + QString::fromLatin1(secret.toBase64())
                          << notWeb;
    // Without "//" the part before the first colon is read as the scheme, so these are refused as
    // not http or https.
    QTest::newRow("address and port without a scheme") << "127.0.0.1:{{port}}/update" << notWeb;
    QTest::newRow("name and port without a scheme") << "localhost:{{port}}/update" << notWeb;
    QTest::newRow("path alone") << "/update" << notWeb;
    // An http or https scheme with an empty host is refused with its own reason.
    QTest::newRow("http without a host") << "http:///update"
                                         << "names no host";
    QTest::newRow("https scheme alone") << "https:"
                                        << "names no host";
    QTest::newRow("http") << "http://127.0.0.1:{{port}}/update" << QString();
    // A scheme in capitals is still accepted as http.
    QTest::newRow("HTTP in capitals") << "HTTP://127.0.0.1:{{port}}/update" << QString();
}

void TestUpdateManager::onlyWebAddressesAreAsked()
{
    QFETCH(QString, address);
    QFETCH(QString, words);

    // The description holds the secret, which a refused address must never bring into the log.
    writeDescription("{\"NeedUpdate\":1,\"Version\":\"6.6.6\",\"What's News\":\"local secret\"}");
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    address.replace("{{description}}", m_files->filePath("description.json"));
    address.replace("{{port}}", QString::number(server.port()));
    LogCapture::clear();
    UpdateManager manager;
    manager.m_strServerAddr = address;
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    // An empty expected text means the address is asked, answered once, and no error comes.
    if (words.isEmpty()) {
        QVERIFY(info.wait(10000));
        QCOMPARE(info.at(0).at(0).toBool(), true);
        QCOMPARE(error.count(), 0);
        QCOMPARE(server.requests("/update"), 1);
        QVERIFY(server.stop());
        return;
    }
    QVERIFY(error.wait(10000));
    const QString text = error.at(0).at(0).toString();
    QVERIFY2(text.contains(words), qPrintable(text));
    // The log names the refusal with the address it was given.
    const QStringList refusals = LogCapture::lines().filter("UpdateManager: Error: Cannot Check ");
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.first().contains(words), qPrintable(refusals.first()));
    QVERIFY(!info.wait(300));
    QCOMPARE(error.count(), 1);
    // No refused address leads to a request at the server.
    QCOMPARE(server.requests("/update"), 0);
    QVERIFY(!LogCapture::contains("local secret"));
    QVERIFY(server.stop());
}

// The controller opens the busy box after asking for the check; a refusal found at once must
// still come after that, as a refused connection would, and only for the check it belongs to.
void TestUpdateManager::refusedAddressIsToldFromTheEventLoop()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    UpdateManager manager;
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    // A file address is refused without any network request.
    manager.m_strServerAddr = "file:///etc/hostname";
    manager.checkUpdate();
    // The refusal is not emitted inside checkUpdate but comes later from the event loop.
    QCOMPARE(error.count(), 0);
    QVERIFY(error.wait(5000));
    QCOMPARE(error.count(), 1);

    // Replaced by a check of a web address before it could be told: only the new one answers.
    manager.checkUpdate();
    manager.m_strServerAddr = server.updateUrl();
    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QVERIFY(!error.wait(300));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::emptyAddressAsksTheDefaultEndpoint_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<QString>("endpoint");

    // The members a host's setUpdate message carries; the rows differ only in strServerAddr.
    const QVariantMap base{{"code", "setUpdate"},
                           {"strLang", "en"},
                           {"strPid", "2834"},
                           {"strPlatForm", "win"},
                           {"strVersion", "1.0.0"}};
    QVariantMap empty = base;
    empty.insert("strServerAddr", "");
    QVariantMap own = base;
    own.insert("strServerAddr", "https://updates.example/update");
    // Both a missing strServerAddr and an empty one lead to the built-in endpoint.
    QTest::newRow("member left out") << base << QString(UPDATER_DEFAULT_ENDPOINT);
    QTest::newRow("empty text") << empty << QString(UPDATER_DEFAULT_ENDPOINT);
    QTest::newRow("the host's own address") << own << "https://updates.example/update";
}

void TestUpdateManager::emptyAddressAsksTheDefaultEndpoint()
{
    QFETCH(QVariantMap, message);
    QFETCH(QString, endpoint);

    const std::optional<SetUpdateMessage> parameters = SetUpdateMessage::fromMessage(message);
    QVERIFY(parameters);
    UpdateManager manager;
    // As the controller passes the host's value on.
    manager.m_strServerAddr = parameters->serverAddress;
    // The query a fresh manager builds for these values, the same as the first row of queryUrl.
    const QString query =
        "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=624406167f6fdfe863ef5f57825dcaa5";
    QCOMPARE(manager.getUpdateConfig(), endpoint + query);
    // A host's own address is only checked as text; only the built-in endpoint is asked for real.
    if (endpoint != QString(UPDATER_DEFAULT_ENDPOINT))
        return;

    // The query really goes there: something listening at the built-in address receives it.
    const QUrl defaultUrl(endpoint);
    QTcpServer listener;
    // Listens on the endpoint's host and port, port 80 when the address names none, and skips when
    // something else already holds it.
    if (!listener.listen(QHostAddress(defaultUrl.host()), quint16(defaultUrl.port(80))))
        QSKIP(qPrintable("the built-in endpoint's port is taken here: " + listener.errorString()));
    LogCapture::clear();
    manager.checkUpdate();
    // The log line "config: \"<address>\"" shows the full address that was asked.
    QVERIFY(LogCapture::contains("config: \"" + endpoint + query + "\""));
    QVERIFY(listener.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
    QVERIFY(QTest::qWaitFor([&socket] { return socket->canReadLine(); }, 10000));
    // The request line carries the endpoint's path and the query, not percent-encoded.
    QCOMPARE(QString::fromLatin1(socket->readLine()).trimmed(),
             "GET " + defaultUrl.path() + query + " HTTP/1.1");
}

void TestUpdateManager::placeholdersStayText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("signingText");

    const QString shipped = UPDATER_SIGNING_KEY;
    const QString address = "http://127.0.0.1:8080/update";
    // The shipped key's %7 is filled with the organisation word.
    QTest::newRow("shipped key, its %7 filled")
        << shipped << "en"
        << "1.0.0" << address << "a=u&lang=en&pid=2834&platform=win&v=1.0.0&key=^~&Vellumcore*!@";
    // The key's own %1 is filled with the organisation word as well.
    QTest::newRow("key holding %1") << "ab%1cd"
                                    << "en"
                                    << "1.0.0" << address
                                    << "a=u&lang=en&pid=2834&platform=win&v=1.0.0&key=abVellumcorecd";
    // A key without a placeholder is used unchanged.
    QTest::newRow("key without a placeholder")
        << "plain-key"
        << "en"
        << "1.0.0" << address << "a=u&lang=en&pid=2834&platform=win&v=1.0.0&key=plain-key";
    // A %1 in the version stays literal in both the query and the signed text.
    QTest::newRow("version holding %1")
        << shipped << "en"
        << "2.0%1" << address << "a=u&lang=en&pid=2834&platform=win&v=2.0%1&key=^~&Vellumcore*!@";
    // The language keeps its %3 while the key's %1 is still filled.
    QTest::newRow("language holding %3, key holding %1")
        << "ab%1cd"
        << "x%3"
        << "1.0.0" << address << "a=u&lang=x%3&pid=2834&platform=win&v=1.0.0&key=abVellumcorecd";
    // The address is not part of the signed text, so its %2 changes nothing there and stays in the
    // address.
    QTest::newRow("address holding %2") << shipped << "en"
                                        << "1.0.0"
                                        << "http://127.0.0.1:8080/a%2Fb/update"
                                        << "a=u&lang=en&pid=2834&platform=win&v=1.0.0&key=^~&Vellumcore*!@";
}

// A "%N" in the key or in a host's value is text: nothing is moved into it or out of it.
void TestUpdateManager::placeholdersStayText()
{
    QFETCH(QString, key);
    QFETCH(QString, lang);
    QFETCH(QString, version);
    QFETCH(QString, address);
    QFETCH(QString, signingText);

    UpdateManager manager;
    manager.m_strSigningKey = key;
    manager.m_strLang = lang;
    manager.m_strVersion = version;
    manager.m_strServerAddr = address;
    // A %1 in the package type also stays literal, at the end of the address.
    manager.m_strPackageType = "full%1";
    // The query carries the signed text up to "&key=", but not the key.
    const QString query = signingText.left(signingText.indexOf("&key="));
    QCOMPARE(manager.getUpdateConfig(),
             address + "?&" + query + "&verify=" + md5Hex(signingText.toLatin1()) + "&package_type=full%1");
}

void TestUpdateManager::serverAcceptsTheSignature_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("version");

    QTest::newRow("key holding %1") << "ab%1cd"
                                    << "1.0.0";
    // Both %1 of the key are filled, and the version's %1 is left as text; the server must arrive
    // at the same signature.
    QTest::newRow("key holding %1 twice, version holding %1") << "%1-ab%1"
                                                              << "1.0%1";
    QTest::newRow("shipped key, version holding %1") << QString(UPDATER_SIGNING_KEY) << "1.0%1";
}

// The reference server recomputes the signature on its side, from the values it received.
void TestUpdateManager::serverAcceptsTheSignature()
{
    QFETCH(QString, key);
    QFETCH(QString, version);

    ReferenceServer server;
    // The server is given the same key, so it computes the signature the way the manager does.
    QVERIFY(server.start(serverFiles() << "--signing-key" << key));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.m_strSigningKey = key;
    manager.m_strVersion = version;
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(info.at(0).at(0).toBool(), true);

    // And it does check: the same query signed with another word is refused.
    manager.m_strOrganization = "Otherword";
    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QVERIFY2(error.at(0).at(0).toString().contains("Forbidden"), qPrintable(error.at(0).at(0).toString()));
    QVERIFY(server.stop());
}

void TestUpdateManager::downloadRunsThroughTheWorker_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<bool>("bypassed"); // no_proxy lists the server's address
    QTest::newRow("http") << false << false << false;
    QTest::newRow("https from a trusted server") << true << false << false;
    QTest::newRow("through the system proxy") << false << true << false;
    QTest::newRow("server listed in no_proxy, reached directly") << false << true << true;
}

void TestUpdateManager::downloadRunsThroughTheWorker()
{
    QFETCH(bool, https);
    QFETCH(bool, proxy);
    QFETCH(bool, bypassed);
    // Skipped when the download worker is not built next to this test binary.
    if (!QFile::exists(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe"))
        QSKIP("the download worker is not built");
    QStringList tlsOptions;
    // In the child that trusts the authority: the parent passed the server's TLS options through
    // the environment, one per line.
    if (https && qEnvironmentVariableIsSet(TestCertificates::trustedMarker)) {
        tlsOptions = qEnvironmentVariable("UPDATER_TEST_TLS_OPTIONS").split('\n');
    } else if (https) {
        // The case runs again in a process that trusts the test's authority, query and worker alike.
        const TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
        // The options go into the environment, which the child inherits, so that its server uses
        // the same certificate.
        qputenv("UPDATER_TEST_TLS_OPTIONS", certificates.serverOptions().join('\n').toLocal8Bit());
        QString output;
        // Runs only this row in a process that trusts the test's authority; a negative code means
        // that process could not be set up.
        const int code =
            certificates.runTrusting(QCoreApplication::applicationFilePath(),
                                     {"downloadRunsThroughTheWorker:https from a trusted server"}, &output);
        if (code < 0)
            QSKIP(qPrintable("no private mount namespace can be made here: " + output));
        QVERIFY2(code == 0, qPrintable(output));
        // The PASS line is required too, because a skipped row also gives exit code 0.
        QVERIFY2(output.contains(
                     "PASS   : TestUpdateManager::downloadRunsThroughTheWorker(https from a trusted server)"),
                 qPrintable(output));
        return;
    }
    QStringList proxyOptions;
    QString proxyLog;
    // The marker tells the child in the namespace to run the proxy case itself instead of starting
    // another child.
    if (proxy && !qEnvironmentVariableIsSet(proxyNamespaceMarker)) {
        // Qt never sends loopback addresses through a proxy, so the case runs again in a network
        // namespace of its own where the server listens on an address that is not loopback.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QString output;
        const int code = runInNetworkNamespace({"downloadRunsThroughTheWorker:" + row}, &output);
        if (code < 0)
            QSKIP(qPrintable("no network namespace can be made here: " + output));
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : TestUpdateManager::downloadRunsThroughTheWorker(" + row + ")"),
                 qPrintable(output));
        return;
    }
    // Declared outside the branch so that the proxy keeps running until the checks at the end.
    QProcess tinyproxy;
    if (proxy) {
        proxyLog = m_files->filePath("tinyproxy.log");
        QVERIFY(startTinyproxy(tinyproxy, proxyLog));
        // The server listens on namespaceAddress, which is not a loopback address, so requests to
        // it go through the proxy.
        proxyOptions = QStringList{"--listen", namespaceAddress};
        // A list, as people write it, with the server's address neither first nor last.
        if (bypassed)
            qputenv("no_proxy",
                    QString("updates.example,%1,.internal.example").arg(namespaceAddress).toLatin1());
    }

    // 3 MiB of a byte pattern with period 253, so any chunk written at an offset that is not a
    // multiple of 253 would change the file.
    QByteArray package(3 * 1024 * 1024, '\0');
    for (int i = 0; i < package.size(); ++i)
        package[i] = char((i * 13) % 253);
    QFile file(m_files->filePath("packages/setup.exe"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(package);
    file.close();
    // The reference server replaces {{server}} with its base address, as the DownloadURL
    // comparison below checks.
    writeDescription("{\"NeedUpdate\":1,\"Version\":\"2.0.1\",\"LanchApplication\":\"setup.exe\","
                     "\"DownloadURL\":\"{{server}}/packages/setup.exe\"}");

    ReferenceServer server;
    QVERIFY(server.start(serverFiles() + tlsOptions + proxyOptions));
    QCOMPARE(server.updateUrl().startsWith("https://"), https);
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QVERIFY(info.at(0).at(0).toBool());
    QCOMPARE(info.at(0).at(1).toHash().value("DownloadURL").toString(),
             server.baseUrl() + "/packages/setup.exe");

    // Progress signals carry three arguments: a text, a fraction done, and the file's path once
    // the download is complete.
    QSignalSpy progress(&manager, &UpdateManager::updateProgress);
    manager.download();
    // Waits up to 60 s for a progress signal whose third argument, the path, is not empty.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && !progress.last().at(2).toString().isEmpty(), 60000);
    const QList<QVariant> completion = progress.last();
    const QString path = privateFolderPath() + "/setup2.0.1.exe";
    // The completing signal has an empty first argument, a fraction of 1.0, and the path in the
    // private folder named as getUpdateFilePath names it.
    QCOMPARE(completion.at(0).toString(), QString());
    QCOMPARE(completion.at(1).toDouble(), 1.0);
    QCOMPARE(completion.at(2).toString(), path);
    QFile downloaded(path);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    // The downloaded file must match the package byte for byte.
    QVERIFY(downloaded.readAll() == package);
    manager.stopDownload();
    QVERIFY(server.stop());
    if (proxy) {
        // The proxy's own log shows both, the query and the worker's download; or, when no_proxy
        // lists the server, not a word of its address, while the server saw both requests.
        QFile log(proxyLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The proxy logs the full address of each request it carries; each address must appear
        // exactly when the server is not listed in no_proxy.
        QVERIFY2(text.contains("GET " + server.updateUrl() + "?") != bypassed, qPrintable(text));
        QVERIFY2(text.contains("GET " + server.baseUrl() + "/packages/setup.exe") != bypassed,
                 qPrintable(text));
        if (bypassed) {
            // When bypassed, the proxy's log does not mention the server's address at all, yet the
            // server saw both the query and the download.
            QVERIFY2(!text.contains(namespaceAddress), qPrintable(text));
            QVERIFY(!server.requestLines().filter(QRegularExpression("^GET /update\\?")).isEmpty());
            QVERIFY(!server.requestLines().filter(QRegularExpression("^GET /packages/setup.exe ")).isEmpty());
        }
        // Ended here so that its log is complete when read above.
        tinyproxy.terminate();
        QVERIFY(tinyproxy.waitForFinished(5000));
    }
}

int main(int argc, char* argv[])
{
    // The application object must exist before the test object and the managers, whose signals the
    // event loop delivers. qExec reads the function:row arguments that the re-run children are
    // started with.
    QCoreApplication app(argc, argv);
    TestUpdateManager test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatemanager.moc"
