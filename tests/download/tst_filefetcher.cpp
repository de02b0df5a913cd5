/*
 * Tests FileFetcher's downloads against a reference HTTP server and, for answers that server never
 * gives, a local ScriptedServer built on httplib. Most tests follow the same steps: put a partial
 * file or a queued ServerFault in place, call fetch with a save path, a start position and
 * sometimes an expected size, then wait on the finished, failed or progress signals through
 * QSignalSpy. The checks then compare the final file, the partial file, the requests and ranges
 * the server saw, and the body bytes it sent. initTestCase writes the 3 MiB package once. init
 * starts a fresh server and temporary folder for each test, and cleanup drops them, so faults,
 * hits and counters never carry over from one test to the next.
 */
#include "eventwait.h"
#include "filefetcher.h"
#include "packagedata.h"
#include "referenceserver.h"
#include "smalldisk.h"
#include "testcertificates.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {
// Truncate makes an existing file end at the new data's length. A failed check returns from this
// helper only, after recording the failure for the running test.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// The path as the reference server serves it. initTestCase strips the "/packages" prefix to get
// the file "/setup.exe" under the packages folder.
const QString packagePath = "/packages/setup.exe";

using Progress = QList<QPair<qint64, qint64>>;

// Turns each progress emission into a (received, total) pair. The tests compare the last pair with
// (size, size), and expect the total to be 0 while the length is unknown.
Progress progressOf(const QSignalSpy& spy)
{
    Progress list;
    for (const QList<QVariant>& args : spy)
        list.append({args.at(0).toLongLong(), args.at(1).toLongLong()});
    return list;
}

// An HTTP server of the test's own, for answers the reference server never gives: every GET is
// answered with the same status, headers and body. With an announced length, the body is that
// long, made up as the client reads it.
class ScriptedServer
{
public:
    // With announcedLength at -1 the body is sent as given. Otherwise body is ignored, and a
    // content provider streams that many 'x' bytes.
    struct Answer
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        QByteArray body;
        int64_t announcedLength = -1;
    };

    // Registers one handler for every path, binds to a free port on the loopback, and runs the
    // blocking listen loop on its own thread. The wait of up to 5 s records in m_running whether
    // the server came up, so the tests check isRunning before using it.
    explicit ScriptedServer(Answer answer) : m_answer(std::move(answer))
    {
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // The answer as written here, not httplib's own reading of the Range header.
            const_cast<httplib::Request&>(req).ranges.clear();
            // The handler runs on httplib's threads while the test thread reads requests(), hence
            // the atomic counter.
            ++m_requests;
            res.status = m_answer.status;
            for (const auto& [name, value] : m_answer.headers)
                res.set_header(name, value);
            // Nothing of the announced length is held in memory, so even 10^12 bytes can be
            // announced. Each call writes at most 64 KiB; min keeps the last piece within what is
            // left, so an announced 100 bytes gives one write of 100.
            if (m_answer.announcedLength >= 0) {
                res.set_content_provider(size_t(m_answer.announcedLength), "application/octet-stream",
                                         [](size_t, size_t length, httplib::DataSink& sink) {
                                             static const std::string chunk(64 * 1024, 'x');
                                             return sink.write(chunk.data(), std::min(length, chunk.size()));
                                         });
            } else {
                res.set_content(m_answer.body.toStdString(), "application/octet-stream");
            }
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        m_running = QTest::qWaitFor([this] { return m_server.is_running(); }, 5000);
    }
    // stop must come before join, because listen_after_bind only returns once the server is
    // stopped. Joining first would block forever.
    ~ScriptedServer()
    {
        m_server.stop();
        m_thread.join();
    }
    // The handler and the thread both capture this, so a copy would leave them pointing at the
    // original object.
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool isRunning() const { return m_running; }
    // The handler matches every path, so "/package" only gives the URL a path.
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/package").arg(m_port)); }
    int requests() const { return m_requests; }

private:
    Answer m_answer;
    httplib::Server m_server;
    int m_port = 0;
    bool m_running = false;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};

// Hidden files are listed too, so a leftover file of any kind makes the empty-folder checks fail.
// Directories are not counted.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}
} // namespace

// Needed so ServerFault can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ServerFault)

// The fetching part of the worker, in-process against a real HTTP server on 127.0.0.1.
class TestFileFetcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void resumes_data();
    void resumes();
    void rangeNotSatisfiable_data();
    void rangeNotSatisfiable();
    void otherSources_data();
    void otherSources();
    void failuresKeepAPrefix_data();
    void failuresKeepAPrefix();
    void untrustedCertificateIsPermanent();
    void writesAsDataArrivesAndAbortLeavesThePrefix();
    void fileEndingAtTheResumePointIsNotCut_data();
    void fileEndingAtTheResumePointIsNotCut();
    void progressIsThrottled();
    void contentRangeOverflowKeepsThePrefix_data();
    void contentRangeOverflowKeepsThePrefix();
    void endlessPackageDoesNotStayOnTheDisk_data();
    void endlessPackageDoesNotStayOnTheDisk();
    void expectedSizeIsHeld_data();
    void expectedSizeIsHeld();

private:
    // The final path lies in the per-test temporary folder. The partial path comes from
    // FileFetcher itself, so the test and the fetcher always agree on it.
    QString savePath() const { return m_dir->path() + "/setup2.0.1.exe"; }
    QString partialPath() const { return FileFetcher::partialPath(savePath()); }

    // m_env and m_package live for the whole test case. m_server and m_dir are rebuilt for every
    // test function.
    std::unique_ptr<TestEnvironment> m_env;
    QByteArray m_package;
    QString m_packagesDir;
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileFetcher::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // 3 MiB, that is 3145728 bytes; the sizes, ranges and Content-Range values in the data tables
    // all derive from this.
    m_package = makePackage(3 * 1024 * 1024, 7);
    m_packagesDir = m_env->root() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
    writeFile(m_packagesDir + packagePath.mid(qstrlen("/packages")), m_package);
    // The same package under a second name, for the requests that a fault turns into another answer.
    writeFile(m_packagesDir + "/source.exe", m_package);
}

// A new server for each test, so its fault queue, hit list and byte counters start empty.
void TestFileFetcher::init()
{
    m_server = std::make_unique<ReferenceServer>();
    QVERIFY(m_server->start({"--packages", m_packagesDir}));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileFetcher::cleanup()
{
    // The server is stopped before the temporary folder is removed.
    m_server.reset();
    m_dir.reset();
}

// Worked row: a 500000-byte partial with startPos at 1 MiB resumes from the partial's own size. It
// asks for "bytes=500000-", and the server sends 3145728 - 500000 = 2645728 bytes. An empty
// expectedRange means the request carried no Range header.
void TestFileFetcher::resumes_data()
{
    QTest::addColumn<int>("partialSize");  // -1: no partial file
    QTest::addColumn<bool>("garbageTail"); // bytes past startPos are not the package's
    QTest::addColumn<qint64>("startPos");
    QTest::addColumn<bool>("ignoreRange");
    QTest::addColumn<QString>("expectedRange");
    QTest::addColumn<qint64>("expectedSent");

    const qint64 size = 3 * 1024 * 1024;
    const qint64 mib = 1024 * 1024;
    QTest::newRow("fresh download") << -1 << false << qint64(0) << false << "" << size;
    QTest::newRow("resume from the partial file")
        << int(mib) << false << mib << false << "bytes=1048576-" << size - mib;
    QTest::newRow("partial longer than startPos is cut")
        << int(2 * mib) << true << mib << false << "bytes=1048576-" << size - mib;
    QTest::newRow("partial shorter than startPos resumes from its size")
        << 500000 << false << mib << false << "bytes=500000-" << size - 500000;
    QTest::newRow("startPos without a partial file starts at 0") << -1 << false << mib << false << "" << size;
    QTest::newRow("startPos 0 discards a stale partial file")
        << int(mib) << true << qint64(0) << false << "" << size;
    // The Range header is still sent, but the fault makes the server answer with the whole body.
    // The file then starts over and all 3 MiB are counted.
    QTest::newRow("server ignoring the range starts the file over")
        << int(mib) << false << mib << true << "bytes=1048576-" << size;
}

void TestFileFetcher::resumes()
{
    QFETCH(int, partialSize);
    QFETCH(bool, garbageTail);
    QFETCH(qint64, startPos);
    QFETCH(bool, ignoreRange);
    QFETCH(QString, expectedRange);
    QFETCH(qint64, expectedSent);

    // With garbageTail, the bytes from startPos to the partial's end become 'x'. Keeping them
    // would spoil the final comparison, so the test proves the file is cut back to startPos.
    // Example: a 2 MiB partial with startPos at 1 MiB has its second MiB replaced.
    if (partialSize >= 0) {
        QByteArray partial = m_package.left(partialSize);
        if (garbageTail)
            partial.replace(int(startPos), partialSize - int(startPos),
                            QByteArray(partialSize - int(startPos), 'x'));
        writeFile(partialPath(), partial);
    }
    // An older package at the final path is replaced.
    writeFile(savePath(), "an older package");
    if (ignoreRange)
        m_server->queueFault(packagePath, ServerFault::ignoreRange());

    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    QSignalSpy progress(&fetcher, &FileFetcher::progress);
    // The fetch always starts with the stale "an older package" at the final path, which the
    // result must replace.
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), startPos);
    QVERIFY(finished.wait(10000));
    QCOMPARE(failed.count(), 0);

    // Exactly one request reached the package path, carrying the expected Range (or none).
    QCOMPARE(m_server->ranges(packagePath), QStringList{expectedRange});
    // The server counts a write once it returns, which can be after the client has the bytes.
    QTRY_COMPARE(m_server->bodyBytesSent(), expectedSent);
    QVERIFY(readFile(savePath()) == m_package);
    // After success only the final file remains; the partial path no longer exists.
    QVERIFY(!QFile::exists(partialPath()));

    const Progress reports = progressOf(progress);
    QVERIFY(!reports.isEmpty());
    // Even a resumed fetch ends with (size, size), so the received count includes the prefix
    // already on disk.
    QCOMPARE(reports.last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
    // The received counts never go down, and every report from the second on carries the package's
    // full size as its total.
    for (int i = 1; i < reports.size(); ++i) {
        QVERIFY(reports.at(i).first >= reports.at(i - 1).first);
        QCOMPARE(reports.at(i).second, qint64(m_package.size()));
    }
}

// Worked row: with 1000 stray bytes the partial is 3146728 bytes, so the fetch asks for
// "bytes=3146728-". The 416 makes it start over with a plain GET of all 3145728 bytes. A bare 416
// carries no total, so a HEAD request is made to learn it.
void TestFileFetcher::rangeNotSatisfiable_data()
{
    QTest::addColumn<int>("extraBytes"); // partial file = package + this many stray bytes
    QTest::addColumn<bool>("bare416");
    QTest::addColumn<QStringList>("expectedRequests");
    QTest::addColumn<qint64>("expectedSent");

    const QString size = QString::number(3 * 1024 * 1024);
    const QString past = QString::number(3 * 1024 * 1024 + 1000);
    QTest::newRow("complete partial file, total in Content-Range")
        << 0 << false << QStringList{"GET bytes=" + size + "-"} << qint64(0);
    QTest::newRow("complete partial file, total checked with HEAD")
        << 0 << true << QStringList{"GET bytes=" + size + "-", "HEAD "} << qint64(0);
    QTest::newRow("partial file longer than the package starts over")
        << 1000 << false << QStringList{"GET bytes=" + past + "-", "GET "} << qint64(3 * 1024 * 1024);
    QTest::newRow("longer partial file, total checked with HEAD")
        << 1000 << true << QStringList{"GET bytes=" + past + "-", "HEAD ", "GET "} << qint64(3 * 1024 * 1024);
}

void TestFileFetcher::rangeNotSatisfiable()
{
    QFETCH(int, extraBytes);
    QFETCH(bool, bare416);
    QFETCH(QStringList, expectedRequests);
    QFETCH(qint64, expectedSent);

    // The start position passed to fetch below equals this file's length, so the range asked for
    // starts at or past the package's end.
    writeFile(partialPath(), m_package + QByteArray(extraBytes, 'x'));
    // A bare 416 leaves out "Content-Range: bytes */total".
    if (bare416)
        m_server->queueFault(packagePath, ServerFault::status(416));

    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy progress(&fetcher, &FileFetcher::progress);
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), m_package.size() + extraBytes);
    QVERIFY(finished.wait(10000));

    // The server lists a request once its answer is written, which can be after the client has it.
    const auto requests = [this] {
        QStringList lines;
        for (const ReferenceServer::Hit& hit : m_server->hits())
            lines << hit.method + " " + hit.range;
        return lines;
    };
    QTRY_COMPARE(requests(), expectedRequests);
    // The server counts a write once it returns, which can be after the client has the bytes.
    QTRY_COMPARE(m_server->bodyBytesSent(), expectedSent);
    QVERIFY(readFile(savePath()) == m_package);
    QVERIFY(!QFile::exists(partialPath()));
    // The final report is (size, size) even when no body byte was sent.
    QCOMPARE(progressOf(progress).last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
}

// Both faults apply to /packages/source.exe. lengthKnown says whether the reports before the last
// should carry the full size or 0.
void TestFileFetcher::otherSources_data()
{
    QTest::addColumn<ServerFault>("fault"); // of the request for /packages/source.exe
    QTest::addColumn<bool>("lengthKnown");

    // The redirect target holds the same bytes as source.exe, so the final comparison holds either
    // way.
    QTest::newRow("redirect is followed") << ServerFault::redirect(packagePath.toStdString()) << true;
    QTest::newRow("no length (chunked)") << ServerFault::withoutLength() << false;
}

void TestFileFetcher::otherSources()
{
    QFETCH(ServerFault, fault);
    QFETCH(bool, lengthKnown);
    m_server->queueFault("/packages/source.exe", fault);

    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy progress(&fetcher, &FileFetcher::progress);
    fetcher.fetch(QUrl(m_server->url("/packages/source.exe")), savePath(), 0);
    QVERIFY(finished.wait(10000));

    QVERIFY(readFile(savePath()) == m_package);
    const Progress reports = progressOf(progress);
    QCOMPARE(reports.last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
    // Without a length the total is reported as unknown until the end.
    for (int i = 0; i + 1 < reports.size(); ++i)
        QCOMPARE(reports.at(i).second, lengthKnown ? qint64(m_package.size()) : qint64(0));
}

// A missing package or a refused connection leaves an empty partial. A drop after 1000000 bytes
// leaves at most that many, since bytes still inside the network layer can be lost.
void TestFileFetcher::failuresKeepAPrefix_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("dropAfter"); // -1: no drop
    // After a drop the network layer may discard bytes it had taken in but not handed on.
    QTest::addColumn<int>("maxPartial");

    QTest::newRow("not found") << "/packages/missing.exe" << -1 << 0;
    QTest::newRow("connection dropped mid-body") << packagePath << 1000000 << 1000000;
    // Port 1 on the loopback has no listener.
    QTest::newRow("connection refused") << "http://127.0.0.1:1/package" << -1 << 0;
}

void TestFileFetcher::failuresKeepAPrefix()
{
    QFETCH(QString, url);
    QFETCH(int, dropAfter);
    QFETCH(int, maxPartial);

    if (dropAfter >= 0)
        m_server->queueFault(packagePath, ServerFault::dropAfter(dropAfter));
    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    // A value starting with '/' is a path on the reference server; anything else is used as a full
    // URL.
    fetcher.fetch(QUrl(url.startsWith('/') ? m_server->url(url) : url), savePath(), 0);
    QVERIFY(failed.wait(10000));
    QCOMPARE(finished.count(), 0);
    // Once failed has been emitted, the fetcher no longer runs, the final path was never created
    // and the partial holds only package bytes from the start.
    QVERIFY(!fetcher.isRunning());
    QVERIFY(!QFile::exists(savePath()));
    QVERIFY(QFile::exists(partialPath()));
    const QByteArray partial = readFile(partialPath());
    QVERIFY2(partial.size() <= maxPartial, qPrintable(QString::number(partial.size())));
    QVERIFY(partial == m_package.left(partial.size()));
}

// A certificate that nothing trusts will not be trusted on the next try either: the failure is
// permanent, and no request reaches the server.
void TestFileFetcher::untrustedCertificateIsPermanent()
{
    // The certificates are generated for the test. The server started with them is one the fetcher
    // has no reason to trust.
    const TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
    ReferenceServer server;
    QVERIFY(server.start(certificates.serverOptions()));
    FileFetcher fetcher;
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    fetcher.fetch(QUrl(server.baseUrl() + "/packages/setup.exe"), savePath(), 0);
    QVERIFY(failed.wait(10000));
    // The second argument of failed marks the failure as permanent. The message must name SSL.
    QCOMPARE(failed.first().at(1).toBool(), true);
    QVERIFY2(failed.first().at(0).toString().contains("SSL"), qPrintable(failed.first().at(0).toString()));
    QVERIFY(!QFile::exists(savePath()));
    // No request line shows the failure came before any HTTP request reached the server.
    QVERIFY(server.requestLines().isEmpty());
    QVERIFY(server.stop());
}

// The server sends 1000000 bytes and then holds the connection open. The partial file reaching
// exactly that size while the fetch still runs shows bytes are written as they arrive, not at the
// end.
void TestFileFetcher::writesAsDataArrivesAndAbortLeavesThePrefix()
{
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    QSignalSpy progress(&fetcher, &FileFetcher::progress);
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(partialPath()).size(), qint64(1000000), 10000);
    QTRY_COMPARE(progressOf(progress).last(), qMakePair(qint64(1000000), qint64(m_package.size())));
    QVERIFY(fetcher.isRunning());
    // abort takes effect at once: isRunning is false right after the call, with no event loop turn
    // in between.
    fetcher.abort();
    QVERIFY(!fetcher.isRunning());
    // The held answer is let go only after the abort. The 200 ms wait then gives any late signal
    // or write a chance to show up.
    m_server->releaseStalls();
    // Nothing is reported after an abort, and nothing more is written.
    QTest::qWait(200);
    QCOMPARE(finished.count() + failed.count(), 0);
    QVERIFY(readFile(partialPath()) == m_package.left(1000000));
}

void TestFileFetcher::fileEndingAtTheResumePointIsNotCut_data()
{
    QTest::addColumn<int>("partialSize");
    QTest::newRow("empty file, fresh start") << 0;
    QTest::newRow("prefix up to the resume point") << 1000000;
}

// Cutting a file to its own length changes nothing but is not free: a cut to zero makes ext4
// write the whole file out when it is closed. The file's time shows whether it was cut.
void TestFileFetcher::fileEndingAtTheResumePointIsNotCut()
{
    QFETCH(int, partialSize);
    // The modification time is moved an hour back, so any cut of the file by the fetcher would
    // show as a newer time.
    writeFile(partialPath(), m_package.left(partialSize));
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile partial(partialPath());
        // ReadWrite without Truncate keeps the content. The scope closes the file before the fetch
        // opens it.
        QVERIFY(partial.open(QIODevice::ReadWrite));
        QVERIFY(partial.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    }
    // The server holds the answer before any body byte, so nothing is appended and size and time
    // reflect only how the fetcher opened the file.
    m_server->queueFault(packagePath, ServerFault::stallAfter(0));
    FileFetcher fetcher;
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), partialSize);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->hits().size(), 1, 10000);

    const QFileInfo partial(partialPath());
    QCOMPARE(partial.size(), qint64(partialSize));
    // Compared in whole seconds, since file times may not keep finer precision.
    QCOMPARE(partial.lastModified().toSecsSinceEpoch(), anHourAgo.toSecsSinceEpoch());
    // The stall is released after the abort, so the held answer can end before cleanup stops the
    // server.
    fetcher.abort();
    m_server->releaseStalls();
}

// The trickle makes the 3 MiB take about 1.5 s, long enough for many throttle intervals.
void TestFileFetcher::progressIsThrottled()
{
    // About 1.5 s of transfer at 2 MiB a second.
    m_server->queueFault(packagePath, ServerFault::trickle(2 * 1024 * 1024));
    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy progress(&fetcher, &FileFetcher::progress);
    QElapsedTimer clock;
    clock.start();
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), 0);
    QVERIFY(finished.wait(20000));
    const qint64 elapsed = clock.elapsed();

    // At most one report per interval, plus two of slack, for example for the closing (size, size)
    // report.
    QVERIFY2(progress.count() <= elapsed / FileFetcher::kProgressIntervalMs + 2,
             qPrintable(QString("%1 reports in %2 ms").arg(progress.count()).arg(elapsed)));
    // At least five reports over roughly 1.5 s, so throttling does not hide progress altogether.
    QVERIFY2(progress.count() >= 5, qPrintable(QString("%1 reports").arg(progress.count())));
    QCOMPARE(progressOf(progress).last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
}

// Worked row: "bytes 1048576-3145727/3145728" covers 3145727 - 1048576 + 1 = 2097152 bytes,
// exactly rest, so the fetch completes. bodyFrom and bodySize set the body apart from the header,
// so a header and a body can disagree.
void TestFileFetcher::contentRangeOverflowKeepsThePrefix_data()
{
    QTest::addColumn<QByteArray>("contentRange"); // empty: none
    QTest::addColumn<int>("bodyFrom");            // the body: the package from this byte
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("completes");

    // The fetch resumes at 1 MiB of the 3 MiB package.
    const int from = 1024 * 1024;
    const int size = 3 * 1024 * 1024;
    const int rest = size - from;
    QTest::newRow("the range asked for")
        << QByteArray("bytes 1048576-3145727/3145728") << from << rest << true;
    QTest::newRow("the range asked for, total unknown")
        << QByteArray("bytes 1048576-3145727/*") << from << rest << true;
    // Per the row names, these starts and totals lie at or beyond 2^63, past the largest qint64.
    // They must be rejected rather than wrap around to small numbers.
    QTest::newRow("start of 2^63") << QByteArray(
                                          "bytes 9223372036854775808-9223372036854775817/9223372036854775818")
                                   << 0 << 10 << false;
    QTest::newRow("start of 2^64") << QByteArray("bytes 18446744073709551616-18446744073709551625/*") << 0
                                   << 10 << false;
    QTest::newRow("start of 2^64 + 1 MiB")
        << QByteArray("bytes 18446744073710600192-18446744073712697343/*") << from << rest << false;
    QTest::newRow("total of 2^63") << QByteArray("bytes 1048576-3145727/9223372036854775808") << from << rest
                                   << false;
    QTest::newRow("starts earlier than asked") << QByteArray("bytes 0-3145727/3145728") << 0 << size << false;
    QTest::newRow("starts later than asked")
        << QByteArray("bytes 2097152-3145727/3145728") << 2097152 << size - 2097152 << false;
    QTest::newRow("ends before it starts")
        << QByteArray("bytes 1048576-1048575/3145728") << from << 0 << false;
    // The last valid byte of a 3145728-byte total is 3145727, so an end of 3145728 lies past it.
    QTest::newRow("ends past the total")
        << QByteArray("bytes 1048576-3145728/3145728") << from << rest << false;
    // The header promises 2097152 bytes but only 10 arrive.
    QTest::newRow("length other than the range's")
        << QByteArray("bytes 1048576-3145727/3145728") << from << 10 << false;
    QTest::newRow("the form of a 416") << QByteArray("bytes */3145728") << from << rest << false;
    QTest::newRow("negative start") << QByteArray("bytes -1048576-3145727/3145728") << from << rest << false;
    QTest::newRow("sign before the start")
        << QByteArray("bytes +1048576-3145727/3145728") << from << rest << false;
    QTest::newRow("not bytes") << QByteArray("items 1048576-3145727/3145728") << from << rest << false;
    QTest::newRow("no Content-Range") << QByteArray() << from << rest << false;
}

// A 206 whose Content-Range is not the range the fetch asked for: the attempt fails, and the
// prefix already on disk stays exactly as it was for the next attempt to resume from.
void TestFileFetcher::contentRangeOverflowKeepsThePrefix()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(int, bodyFrom);
    QFETCH(int, bodySize);
    QFETCH(bool, completes);

    // Matches `from` in the data rows, so every header is judged against a request for
    // "bytes=1048576-".
    const int resumeAt = 1024 * 1024;
    writeFile(partialPath(), m_package.left(resumeAt));
    ScriptedServer::Answer answer;
    answer.status = 206;
    if (!contentRange.isEmpty())
        answer.headers.emplace_back("Content-Range", contentRange.toStdString());
    answer.body = m_package.mid(bodyFrom, bodySize);
    // The scripted server sends the 206 with exactly this header and body.
    ScriptedServer server(answer);
    QVERIFY(server.isRunning());

    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    fetcher.fetch(server.url(), savePath(), resumeAt);
    // Either signal ends the wait, since a row may complete or fail.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 10000);

    if (completes) {
        QCOMPARE(finished.count(), 1);
        QVERIFY(readFile(savePath()) == m_package);
        return;
    }
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    // Another attempt may well get a usable answer.
    QCOMPARE(failed.first().at(1).toBool(), false);
    QVERIFY2(failed.first().at(0).toString().contains("Content-Range"),
             qPrintable(failed.first().at(0).toString()));
    // The prefix is unchanged byte for byte, even in rows whose body bytes happen to be the
    // package's own.
    QVERIFY(readFile(partialPath()) == m_package.left(resumeAt));
    QVERIFY(!QFile::exists(savePath()));
}

// "endless" streams without end from the reference server, "package" is the real 3 MiB file, and
// "announced" is a ScriptedServer announcing 10^12 bytes. reason is a fragment the failure message
// must contain.
void TestFileFetcher::endlessPackageDoesNotStayOnTheDisk_data()
{
    QTest::addColumn<QString>("source"); // "endless", "package", "announced"
    QTest::addColumn<int>("diskSize");
    QTest::addColumn<int>("partialSize"); // a prefix already on the disk
    QTest::addColumn<QString>("reason");

    const int mib = 1024 * 1024;
    QTest::newRow("endless body without a length") << "endless" << 4 * mib << 0 << "cannot write";
    QTest::newRow("endless body, resumed") << "endless" << 4 * mib << mib << "cannot write";
    // The 3 MiB package on a 1 MiB disk.
    QTest::newRow("package longer than the free space") << "package" << mib << 0 << "not enough free space";
    QTest::newRow("length of 10^12 announced") << "announced" << 4 * mib << 0 << "not enough free space";
}

// A package that does not fit fails for good and leaves the disk as empty as it found it:
// a partial file that can never be completed is not kept.
void TestFileFetcher::endlessPackageDoesNotStayOnTheDisk()
{
    QFETCH(QString, source);
    QFETCH(int, diskSize);
    QFETCH(int, partialSize);
    QFETCH(QString, reason);

    // SmallDisk may not be available on the machine; the test is then skipped rather than failed.
    SmallDisk disk(diskSize);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.why()));
    const QString path = disk.path() + "/setup2.0.1.exe";
    // The prefix is filled with 'p' because its content is never compared; only its removal is
    // checked.
    if (partialSize > 0)
        writeFile(FileFetcher::partialPath(path), QByteArray(partialSize, 'p'));

    // Declared outside the branch so the scripted server stays up for the whole fetch.
    std::unique_ptr<ScriptedServer> scripted;
    QUrl url = m_server->url(packagePath);
    if (source == "endless") {
        m_server->queueFault("/endless", ServerFault::endless());
        url = m_server->url("/endless");
    } else if (source == "announced") {
        ScriptedServer::Answer answer;
        answer.announcedLength = 1000000000000;
        scripted = std::make_unique<ScriptedServer>(answer);
        QVERIFY(scripted->isRunning());
        url = scripted->url();
    }
    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    fetcher.fetch(url, path, partialSize);
    QVERIFY(failed.wait(20000));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.first().at(1).toBool(), true);
    QVERIFY2(failed.first().at(0).toString().contains(reason), qPrintable(failed.first().at(0).toString()));
    // The disk is left with no files at all, the partial file included.
    QCOMPARE(filesIn(disk.path()), QStringList());
}

// Worked rows: an offset of -1 expects 3145727 bytes while the server announces 3145728, so the
// fetch fails. With the endless source the offset mib - size gives an expected 1 MiB, and writing
// stops there. A 1 MiB disk cannot hold the expected 3 MiB, so the fetch fails before any request.
void TestFileFetcher::expectedSizeIsHeld_data()
{
    QTest::addColumn<QString>("source");  // "package", "without length", "endless"
    QTest::addColumn<int>("partialSize"); // a prefix already on the disk, resumed from
    QTest::addColumn<int>("sizeOffset");  // expected size: the package's plus this
    QTest::addColumn<int>("diskSize");    // 0: the temporary folder
    QTest::addColumn<QString>("outcome"); // "complete" or what the failure says
    QTest::addColumn<int>("requests");

    const int mib = 1024 * 1024;
    const int size = 3 * mib;
    QTest::newRow("the size the server announces") << "package" << 0 << 0 << 0 << "complete" << 1;
    QTest::newRow("no length from the server, the size shows as the total")
        << "without length" << 0 << 0 << 0 << "complete" << 1;
    // Unlike rangeNotSatisfiable, where this case took two requests, the known size lets the fetch
    // start over with a single request.
    QTest::newRow("partial file longer than the package starts over")
        << "package" << size + 10 << 0 << 0 << "complete" << 1;
    QTest::newRow("server announces another length") << "package" << 0 << -1 << 0 << "announces" << 1;
    // A partial of 1 MiB resumed while expecting 3145733 bytes; the server's total of 3145728
    // disagrees.
    QTest::newRow("resumed range of another total") << "package" << mib << 5 << 0 << "announces" << 1;
    QTest::newRow("body without a length runs past the size")
        << "without length" << 0 << -1000 << 0 << "more than the package" << 1;
    QTest::newRow("endless body stops at the size")
        << "endless" << 0 << mib - size << 0 << "more than the package" << 1;
    QTest::newRow("size that does not fit, before any request")
        << "package" << 0 << 0 << mib << "not enough free space" << 0;
}

// With the package's exact size known, the server is held to it: no byte past it is written,
// another package fails for good and its bytes do not stay on the disk.
void TestFileFetcher::expectedSizeIsHeld()
{
    QFETCH(QString, source);
    QFETCH(int, partialSize);
    QFETCH(int, sizeOffset);
    QFETCH(int, diskSize);
    QFETCH(QString, outcome);
    QFETCH(int, requests);

    std::unique_ptr<SmallDisk> disk;
    QString folder = m_dir->path();
    if (diskSize > 0) {
        disk = std::make_unique<SmallDisk>(diskSize);
        if (!disk->isValid())
            QSKIP(qPrintable(disk->why()));
        folder = disk->path();
    }
    const QString path = folder + "/setup2.0.1.exe";
    const QString partial = FileFetcher::partialPath(path);
    if (partialSize > 0)
        writeFile(partial, (m_package + QByteArray(partialSize, 'x')).left(partialSize));
    QString servedPath = packagePath;
    if (source == "without length") {
        servedPath = "/packages/source.exe";
        m_server->queueFault(servedPath, ServerFault::withoutLength());
    } else if (source == "endless") {
        servedPath = "/endless";
        m_server->queueFault(servedPath, ServerFault::endless());
    }
    const qint64 expectedSize = m_package.size() + sizeOffset;

    FileFetcher fetcher;
    QSignalSpy finished(&fetcher, &FileFetcher::finished);
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    QSignalSpy progress(&fetcher, &FileFetcher::progress);
    fetcher.fetch(QUrl(m_server->url(servedPath)), path, partialSize, expectedSize);
    // The partial file's size is sampled on every poll and the largest kept, so a moment past the
    // expected size is caught even if the file is later cut or removed.
    qint64 largest = 0;
    QVERIFY(pollUntil(
        [&] {
            largest = qMax(largest, QFileInfo(partial).size());
            return finished.count() + failed.count() > 0;
        },
        20000, 1));
    QVERIFY2(largest <= expectedSize, qPrintable(QString::number(largest)));
    // A count of 0 in the small-disk row shows the space check comes before any network request.
    QCOMPARE(m_server->requests(servedPath), requests);

    if (outcome == "complete") {
        QCOMPARE(finished.count(), 1);
        QVERIFY(readFile(path) == m_package);
        // Every report carries the expected size as its total, even for the source without a
        // length, whose total would otherwise show as 0.
        for (const auto& report : progressOf(progress))
            QCOMPARE(report.second, expectedSize);
        return;
    }
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.first().at(1).toBool(), true);
    QVERIFY2(failed.first().at(0).toString().contains(outcome), qPrintable(failed.first().at(0).toString()));
    // After a permanent failure the folder is empty, in the temporary folder as well as on the
    // small disk.
    QCOMPARE(filesIn(folder), QStringList());
}

// A QCoreApplication without GUI. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestFileFetcher)
#include "tst_filefetcher.moc"
