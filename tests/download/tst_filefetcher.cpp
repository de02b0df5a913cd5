#include "filefetcher.h"
#include "packagedata.h"
#include "referenceserver.h"
#include "testcertificates.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
}

const QString packagePath = "/packages/setup.exe";

using Progress = QList<QPair<qint64, qint64>>;

Progress progressOf(const QSignalSpy& spy)
{
    Progress list;
    for (const QList<QVariant>& args : spy)
        list.append({args.at(0).toLongLong(), args.at(1).toLongLong()});
    return list;
}
} // namespace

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

private:
    QString savePath() const { return m_dir->path() + "/setup2.0.1.exe"; }
    QString partialPath() const { return FileFetcher::partialPath(savePath()); }

    std::unique_ptr<TestEnvironment> m_env;
    QByteArray m_package;
    QString m_packagesDir;
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileFetcher::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_package = makePackage(3 * 1024 * 1024, 7);
    m_packagesDir = m_env->root() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
    writeFile(m_packagesDir + packagePath.mid(qstrlen("/packages")), m_package);
    // The same package under a second name, for the requests that a fault turns into another answer.
    writeFile(m_packagesDir + "/source.exe", m_package);
}

void TestFileFetcher::init()
{
    m_server = std::make_unique<ReferenceServer>();
    QVERIFY(m_server->start({"--packages", m_packagesDir}));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileFetcher::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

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
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), startPos);
    QVERIFY(finished.wait(10000));
    QCOMPARE(failed.count(), 0);

    QCOMPARE(m_server->ranges(packagePath), QStringList{expectedRange});
    // The server counts a write once it returns, which can be after the client has the bytes.
    QTRY_COMPARE(m_server->bodyBytesSent(), expectedSent);
    QVERIFY(readFile(savePath()) == m_package);
    QVERIFY(!QFile::exists(partialPath()));

    const Progress reports = progressOf(progress);
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
    for (int i = 1; i < reports.size(); ++i) {
        QVERIFY(reports.at(i).first >= reports.at(i - 1).first);
        QCOMPARE(reports.at(i).second, qint64(m_package.size()));
    }
}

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
    QCOMPARE(progressOf(progress).last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
}

void TestFileFetcher::otherSources_data()
{
    QTest::addColumn<ServerFault>("fault"); // of the request for /packages/source.exe
    QTest::addColumn<bool>("lengthKnown");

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
    fetcher.fetch(QUrl(url.startsWith('/') ? m_server->url(url) : url), savePath(), 0);
    QVERIFY(failed.wait(10000));
    QCOMPARE(finished.count(), 0);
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
    const TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
    ReferenceServer server;
    QVERIFY(server.start(certificates.serverOptions()));
    FileFetcher fetcher;
    QSignalSpy failed(&fetcher, &FileFetcher::failed);
    fetcher.fetch(QUrl(server.baseUrl() + "/packages/setup.exe"), savePath(), 0);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().at(1).toBool(), true);
    QVERIFY2(failed.first().at(0).toString().contains("SSL"), qPrintable(failed.first().at(0).toString()));
    QVERIFY(!QFile::exists(savePath()));
    QVERIFY(server.requestLines().isEmpty());
    QVERIFY(server.stop());
}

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
    fetcher.abort();
    QVERIFY(!fetcher.isRunning());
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
    writeFile(partialPath(), m_package.left(partialSize));
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile partial(partialPath());
        QVERIFY(partial.open(QIODevice::ReadWrite));
        QVERIFY(partial.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    }
    m_server->queueFault(packagePath, ServerFault::stallAfter(0));
    FileFetcher fetcher;
    fetcher.fetch(QUrl(m_server->url(packagePath)), savePath(), partialSize);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->hits().size(), 1, 10000);

    const QFileInfo partial(partialPath());
    QCOMPARE(partial.size(), qint64(partialSize));
    QCOMPARE(partial.lastModified().toSecsSinceEpoch(), anHourAgo.toSecsSinceEpoch());
    fetcher.abort();
    m_server->releaseStalls();
}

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

    QVERIFY2(progress.count() <= elapsed / FileFetcher::kProgressIntervalMs + 2,
             qPrintable(QString("%1 reports in %2 ms").arg(progress.count()).arg(elapsed)));
    QVERIFY2(progress.count() >= 5, qPrintable(QString("%1 reports").arg(progress.count())));
    QCOMPARE(progressOf(progress).last(), qMakePair(qint64(m_package.size()), qint64(m_package.size())));
}

QTEST_GUILESS_MAIN(TestFileFetcher)
#include "tst_filefetcher.moc"
