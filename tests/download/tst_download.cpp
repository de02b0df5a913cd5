#include "download.h"
#include "eventwait.h"
#include "filetext.h"
#include "messageformat.h"
#include "packagedata.h"
#include "proxyclient.h"
#include "referenceserver.h"
#include "smalldisk.h"
#include "startrequest.h"
#include "testenv.h"
#include "workerprocesses.h"

#include "websocketserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

const QString packagePath = "/packages/setup.exe";
qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

int descriptorCount(qint64 pid)
{
    return QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size();
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// The limit a desktop session usually gives a program.
constexpr rlim_t kDesktopDescriptorLimit = 1024;

// A worker played by the test: registers with the download's server under a worker name, with
// the secret the download gave that worker, and sends whatever the test wants.
class FakeWorker
{
public:
    FakeWorker(quint16 port, const QString& name, const QByteArray& secret)
        : m_client(QUrl(serverUrlForPort(port)), name, nullptr, secret),
          received(&m_client, &ProxyClient::receivedDate)
    {
    }

    void send(const QString& code, QVariantMap members = {})
    {
        members.insert("code", code);
        m_client.sendData(members);
    }
    void sendProgress(quint64 bytesReceived, quint64 bytesTotal)
    {
        send("downloadProgress", {{"bytesReceived", QVariant::fromValue(bytesReceived)},
                                  {"bytesTotal", QVariant::fromValue(bytesTotal)}});
    }
    QStringList codes() const
    {
        QStringList list;
        for (const QList<QVariant>& args : received)
            list << args.at(0).toMap().value("code").toString();
        return list;
    }
    QVariantMap message(int i) const { return received.at(i).at(0).toMap(); }

private:
    ProxyClient m_client;

public:
    QSignalSpy received;
};
} // namespace

Q_DECLARE_METATYPE(ServerFault)

// The supervised download: Download with the real worker program against a real HTTP server, and
// with workers played by the test where the supervision rules need exact control.
class TestDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeDownload();
    void killedWorkerIsReplacedAndResumes();
    void recoversFromServerFaults_data();
    void recoversFromServerFaults();
    void slowAddressGivesWayToTheNext_data();
    void slowAddressGivesWayToTheNext();
    void secondStartBeginsAgainFromZero();
    void startDuringADownloadEndsComplete();
    void stopEndsTheWorkerForGood();

    void zeroCountsEmitNothing_data();
    void zeroCountsEmitNothing();
    void unstartedNameIsNotHeard();
    void everyWorkerIsToldTheExpectedSize_data();
    void everyWorkerIsToldTheExpectedSize();
    void finishedDownFileIsChecked_data();
    void finishedDownFileIsChecked();
    void watchdogCompletesASilentWorkerAtTotal();

    void failuresEndTheDownload_data();
    void failuresEndTheDownload();
    void progressKeepsReplacementsComing();
    void pausesGrowWhileNothingComes();
    void stallShowsWhatIsOnDisk();
    void strangerCannotTakeTheWorkersPlace_data();
    void strangerCannotTakeTheWorkersPlace();

    void destroyingDownloadEndsItsWorkers();
    void killedUpdaterLeavesNoWorker_data();
    void killedUpdaterLeavesNoWorker();
    void connectionFloodDuringADownload_data();
    void connectionFloodDuringADownload();

private:
    // A server of the package alone, with these standing options; it replaces the one before.
    void startServer(const QStringList& options = QStringList());
    std::unique_ptr<Download> makeDownload(const QString& path = packagePath);
    // A download whose worker program does not exist, so only fake workers register.
    std::unique_ptr<Download> makeSupervisorOnly();
    QString savePath() const { return m_dir->path() + "/setup2.0.1.exe"; }
    QString partialPath() const { return savePath() + "_0"; }
    qint64 partialSize() const { return QFileInfo(partialPath()).size(); }
    void waitForWorker(const QString& name, qint64* pid);

    std::unique_ptr<TestEnvironment> m_env;
    QByteArray m_package;
    QString m_packagesDir;
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDownload::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_package = makePackage(8 * 1024 * 1024, 3);
    m_packagesDir = m_env->root() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
    QFile file(m_packagesDir + "/setup.exe");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_package) == m_package.size());
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe"));
}

void TestDownload::init()
{
    startServer();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDownload::cleanup()
{
    // Every test leaves no worker behind, whichever way it ended.
    QTRY_VERIFY_WITH_TIMEOUT(runningWorkers(ownPid()).isEmpty(), 5000);
    m_server.reset();
    m_dir.reset();
}

void TestDownload::startServer(const QStringList& options)
{
    m_server = std::make_unique<ReferenceServer>();
    QVERIFY(m_server->start(QStringList{"--packages", m_packagesDir} + options));
}

std::unique_ptr<Download> TestDownload::makeDownload(const QString& path)
{
    return std::make_unique<Download>(m_server->url(path), savePath());
}

std::unique_ptr<Download> TestDownload::makeSupervisorOnly()
{
    auto download = makeDownload();
    download->setAppDir(m_dir->path() + "/no-worker-here");
    return download;
}

void TestDownload::waitForWorker(const QString& name, qint64* pid)
{
    QTRY_VERIFY_WITH_TIMEOUT((*pid = workerPid(ownPid(), name)) != 0, 5000);
}

void TestDownload::wholeDownload()
{
    auto download = makeDownload();
    QSignalSpy progress(download.get(), &Download::downloadProgress);
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    QVERIFY(finished.wait(20000));

    QCOMPARE(download->clientName(), QString("DownLoadProcess"));
    QVERIFY(readFile(savePath()) == m_package);
    QVERIFY(!QFile::exists(partialPath()));
    QCOMPARE(m_server->ranges(packagePath), QStringList{""});
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(m_package.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(m_package.size()));
    QCOMPARE(finished.count(), 1);
}

void TestDownload::killedWorkerIsReplacedAndResumes()
{
    // Shipped supervision times: the watchdog stays out of the way and the replacement comes
    // after the real 250 ms.
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    m_server->queueFault(packagePath, ServerFault::stallAfter(1500000));
    auto download = makeDownload();
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();

    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    waitForWorker("DownLoadProcess", &pid);
    QElapsedTimer sinceKill;
    sinceKill.start();
    ::kill(pid_t(pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(download->clientName(), QString("DownLoadProcess_0"), 5000);
    QVERIFY2(sinceKill.elapsed() >= 250,
             qPrintable(QString("replaced after %1 ms").arg(sinceKill.elapsed())));

    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(2500000), 10000);
    waitForWorker("DownLoadProcess_0", &pid);
    ::kill(pid_t(pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(download->clientName(), QString("DownLoadProcess_1"), 5000);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(m_server->ranges(packagePath), (QStringList{"", "bytes=1000000-", "bytes=2500000-"}));
    QVERIFY(readFile(savePath()) == m_package);
}

void TestDownload::recoversFromServerFaults_data()
{
    QTest::addColumn<ServerFault>("fault");
    QTest::addColumn<bool>("ignoreRange");
    // After a drop the network layer may discard bytes it had taken in but not handed on, so
    // the first worker's file can end a little before the point of the drop.
    QTest::addColumn<bool>("resumesExactlyAtFault");

    QTest::newRow("connection dropped mid-body") << ServerFault::dropAfter(2000000) << false << false;
    QTest::newRow("transfer stalled, replaced by the watchdog")
        << ServerFault::stallAfter(2000000) << false << true;
    QTest::newRow("range ignored after a drop") << ServerFault::dropAfter(2000000) << true << false;
}

void TestDownload::recoversFromServerFaults()
{
    QFETCH(ServerFault, fault);
    QFETCH(bool, ignoreRange);
    QFETCH(bool, resumesExactlyAtFault);

    if (ignoreRange)
        startServer({"--ignore-range"});
    m_server->queueFault(packagePath, fault);
    auto download = makeDownload();
    download->setStallInterval(1500);
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    QVERIFY(finished.wait(20000));

    QCOMPARE(download->clientName(), QString("DownLoadProcess_0"));
    QVERIFY(readFile(savePath()) == m_package);
    // The replacement resumes where the first worker's bytes end. Before it, the network layer
    // may have repeated the first request on its own after a drop; that repeat is abandoned
    // with the worker and never reaches the file.
    const QStringList ranges = m_server->ranges(packagePath);
    QVERIFY2(ranges.size() >= 2, qPrintable(ranges.join(',')));
    for (int i = 0; i + 1 < ranges.size(); ++i)
        QCOMPARE(ranges.at(i), QString());
    QVERIFY2(ranges.last().startsWith("bytes=") && ranges.last().endsWith("-"), qPrintable(ranges.last()));
    const qint64 resumedAt = ranges.last().mid(6).chopped(1).toLongLong();
    if (resumesExactlyAtFault)
        QCOMPARE(resumedAt, qint64(2000000));
    else
        QVERIFY2(resumedAt > 0 && resumedAt <= 2000000, qPrintable(ranges.last()));
}

void TestDownload::slowAddressGivesWayToTheNext_data()
{
    QTest::addColumn<int>("bytesPerSecond"); // the first address's pace
    QTest::addColumn<bool>("mirror");        // a second address of the package is known
    QTest::addColumn<bool>("fromMirror");    // the package is completed from it

    QTest::newRow("dripping address, mirror") << 8 << true << true;
    QTest::newRow("slow but steady address, mirror") << 3 * 1024 * 1024 << true << false;
    QTest::newRow("dripping address, no mirror") << 8 << false << false;
}

// An address that sends a byte now and then is never silent long enough for the watchdog, yet
// would keep the download for good: below the lowest rate for a whole watch interval, it gives
// way to the next address, which resumes from the partial file. One that keeps a usable pace
// keeps the download, and so does the last address, however slow: nothing else could bring it.
void TestDownload::slowAddressGivesWayToTheNext()
{
    QFETCH(int, bytesPerSecond);
    QFETCH(bool, mirror);
    QFETCH(bool, fromMirror);

    const QString mirrorPath = "/packages/mirror.exe";
    QVERIFY(writeFile(m_packagesDir + "/mirror.exe", m_package));
    m_server->queueFault(packagePath, ServerFault::trickle(bytesPerSecond));
    auto download = makeDownload();
    if (mirror)
        download->setMirrors({m_server->url(mirrorPath)});
    download->setStallInterval(1500);
    QSignalSpy finished(download.get(), &Download::finished);
    QSignalSpy failed(download.get(), &Download::failed);
    download->start();
    if (!mirror) {
        QVERIFY(!failed.wait(3 * 1500));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_server->ranges(packagePath).size(), 1);
        QVERIFY(partialSize() > 0);
        download->stop();
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, 20000);

    QCOMPARE(finished.count(), 1);
    QVERIFY(readFile(savePath()) == m_package);
    QCOMPARE(m_server->ranges(packagePath).size(), 1);
    const QStringList mirrorRanges = m_server->ranges(mirrorPath);
    if (!fromMirror) {
        QVERIFY2(mirrorRanges.isEmpty(), qPrintable(mirrorRanges.join(',')));
        return;
    }
    // The dripped bytes are kept: the mirror is asked for the rest.
    QCOMPARE(mirrorRanges.size(), 1);
    QVERIFY2(mirrorRanges.first().startsWith("bytes=") || mirrorRanges.first().isEmpty(),
             qPrintable(mirrorRanges.first()));
}

void TestDownload::secondStartBeginsAgainFromZero()
{
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    auto download = makeDownload();
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    download->stop();
    QTRY_VERIFY_WITH_TIMEOUT(runningWorkers(ownPid()).isEmpty(), 5000);
    QCOMPARE(partialSize(), qint64(1000000));

    download->start();
    QVERIFY(!QFile::exists(partialPath()));
    QCOMPARE(download->clientName(), QString("DownLoadProcess"));
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_server->ranges(packagePath), (QStringList{"", ""}));
    QVERIFY(readFile(savePath()) == m_package);
}

void TestDownload::startDuringADownloadEndsComplete()
{
    // The earlier worker, told to quit, and the new one share a name; whichever way their
    // registrations cross, one package comes out whole and no worker is left.
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    auto download = makeDownload();
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 firstPid = 0;
    waitForWorker("DownLoadProcess", &firstPid);

    download->start();
    QVERIFY(!QFile::exists(partialPath()));
    QVERIFY(finished.wait(20000));
    QTRY_VERIFY(!isProcessRunning(firstPid));
    QVERIFY(readFile(savePath()) == m_package);
    QCOMPARE(m_server->ranges(packagePath).value(1), QString());
}

void TestDownload::stopEndsTheWorkerForGood()
{
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    auto download = makeDownload();
    download->setStallInterval(60000);
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    waitForWorker("DownLoadProcess", &pid);

    download->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(pid), 2000);
    // Its closing connection no longer brings a replacement.
    QTest::qWait(4 * Download::kRestartDelayMs);
    QCOMPARE(download->clientName(), QString("DownLoadProcess"));
    QVERIFY(runningWorkers(ownPid()).isEmpty());
    QCOMPARE(m_server->ranges(packagePath).size(), 1);
}

void TestDownload::zeroCountsEmitNothing_data()
{
    QTest::addColumn<quint64>("received");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<bool>("emitted");

    QTest::newRow("nothing received yet") << quint64(0) << quint64(5000) << false;
    QTest::newRow("total unknown") << quint64(1000) << quint64(0) << false;
    QTest::newRow("both zero") << quint64(0) << quint64(0) << false;
    QTest::newRow("both known") << quint64(1000) << quint64(5000) << true;
}

void TestDownload::zeroCountsEmitNothing()
{
    QFETCH(quint64, received);
    QFETCH(quint64, total);
    QFETCH(bool, emitted);

    auto download = makeSupervisorOnly();
    QSignalSpy progress(download.get(), &Download::downloadProgress);
    download->start();
    FakeWorker worker(download->serverPort(), "DownLoadProcess", download->workerSecret());
    QTRY_VERIFY(worker.codes().contains("startDownFile"));

    worker.sendProgress(received, total);
    // Messages of one connection arrive in order: once this one shows, the first was handled.
    worker.sendProgress(4000, 5000);
    QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toLongLong() == 4000);
    QCOMPARE(progress.count(), emitted ? 2 : 1);
    if (emitted) {
        QCOMPARE(progress.first().at(0).toULongLong(), received);
        QCOMPARE(progress.first().at(1).toULongLong(), total);
    }
}

void TestDownload::everyWorkerIsToldTheExpectedSize_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<qint64>("size");

    QTest::newRow("no size known") << false << qint64(0);
    QTest::newRow("a size") << true << qint64(716800);
    QTest::newRow("an empty package") << true << qint64(0);
    QTest::newRow("the largest size a message carries") << true << StartRequest::kLargestSize;
}

// The first worker and its replacement both hear the package's size, and only when it is known.
void TestDownload::everyWorkerIsToldTheExpectedSize()
{
    QFETCH(bool, known);
    QFETCH(qint64, size);

    auto download = makeSupervisorOnly();
    if (known)
        download->setExpectedSize(size);
    download->start();
    FakeWorker first(download->serverPort(), "DownLoadProcess", download->workerSecret());
    QTRY_VERIFY(first.codes().contains("startDownFile"));
    first.send("reDownFile", {{"reason", "played failure"}, {"permanent", false}});
    QTRY_COMPARE_WITH_TIMEOUT(download->clientName(), QString("DownLoadProcess_0"), 5000);
    FakeWorker second(download->serverPort(), "DownLoadProcess_0", download->workerSecret());
    QTRY_VERIFY(second.codes().contains("startDownFile"));

    for (const QVariantMap& message : {first.message(first.codes().indexOf("startDownFile")),
                                       second.message(second.codes().indexOf("startDownFile"))}) {
        QCOMPARE(message.value("code").toString(), QString("startDownFile"));
        QCOMPARE(message.contains("expectedSize"), known);
        const std::optional<StartRequest> request = StartRequest::fromMessage(message);
        QVERIFY(request);
        QCOMPARE(request->expectedSize.has_value(), known);
        if (known)
            QCOMPARE(*request->expectedSize, size);
    }
}

void TestDownload::unstartedNameIsNotHeard()
{
    auto download = makeSupervisorOnly();
    QSignalSpy progress(download.get(), &Download::downloadProgress);
    download->start();
    FakeWorker current(download->serverPort(), "DownLoadProcess", download->workerSecret());
    FakeWorker stray(download->serverPort(), "DownLoadProcess_7", QByteArray());
    QTRY_VERIFY(current.codes().contains("startDownFile"));
    // A name this download did not start cannot register: its progress counts for nothing and
    // it is told nothing at all.
    stray.sendProgress(3000, 5000);
    current.sendProgress(1000, 5000);
    QTRY_COMPARE(progress.count(), 1);
    QCOMPARE(progress.first().at(0).toLongLong(), qint64(1000));
    QCOMPARE(current.codes(), QStringList{"startDownFile"});
    QTest::qWait(200);
    QCOMPARE(progress.count(), 1);
    QVERIFY(stray.codes().isEmpty());
}

void TestDownload::finishedDownFileIsChecked_data()
{
    QTest::addColumn<quint64>("received");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<bool>("completes");

    QTest::newRow("progress at the total") << quint64(5000) << quint64(5000) << true;
    QTest::newRow("progress short of the total") << quint64(4999) << quint64(5000) << false;
    QTest::newRow("no total") << quint64(5000) << quint64(0) << false;
}

void TestDownload::finishedDownFileIsChecked()
{
    QFETCH(quint64, received);
    QFETCH(quint64, total);
    QFETCH(bool, completes);

    auto download = makeSupervisorOnly();
    download->setRestartDelay(50);
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    FakeWorker worker(download->serverPort(), "DownLoadProcess", download->workerSecret());
    QTRY_VERIFY(worker.codes().contains("startDownFile"));
    worker.sendProgress(received, total);
    worker.send("finishedDownFile");
    QTRY_VERIFY(worker.codes().contains("quit"));

    if (completes) {
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(download->clientName(), QString("DownLoadProcess"));
    } else {
        QTRY_COMPARE(download->clientName(), QString("DownLoadProcess_0"));
        QCOMPARE(finished.count(), 0);
    }
}

void TestDownload::watchdogCompletesASilentWorkerAtTotal()
{
    // The shipped 25-second watchdog: nothing before its first tick, completion at it.
    auto download = makeSupervisorOnly();
    QSignalSpy finished(download.get(), &Download::finished);
    // Started before the watchdog, so that the clock never shows less than the watchdog's time.
    QElapsedTimer clock;
    clock.start();
    download->start();
    FakeWorker worker(download->serverPort(), "DownLoadProcess", download->workerSecret());
    QTRY_VERIFY(worker.codes().contains("startDownFile"));
    worker.sendProgress(5000, 5000);

    // A precise timer: never early.
    const int earliest = Download::kStallIntervalMs;
    QVERIFY(!finished.wait(earliest - 500 - int(clock.elapsed())));
    QVERIFY(finished.wait(4000));
    QVERIFY2(clock.elapsed() >= earliest, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(worker.codes().contains("quit"));
    QCOMPARE(download->clientName(), QString("DownLoadProcess"));
}

void TestDownload::failuresEndTheDownload_data()
{
    QTest::addColumn<QString>("address");  // "{server}" stands for the package server
    QTest::addColumn<QString>("disk");     // where the package goes: "temp", "read-only", "1 MiB", "4 MiB"
    QTest::addColumn<QString>("obstacle"); // "", "directory", "long name"
    QTest::addColumn<int>("maxRequests");
    QTest::addColumn<bool>("atOnce"); // no replacement can mend it: one attempt only

    QTest::newRow("404") << "{server}/nothing-here"
                         << "temp"
                         << "" << 1 << true;
    QTest::newRow("file: address") << "file:///etc/hostname"
                                   << "temp"
                                   << "" << 0 << true;
    QTest::newRow("ftp: address") << "ftp://127.0.0.1/setup.exe"
                                  << "temp"
                                  << "" << 0 << true;
    QTest::newRow("javascript: address") << "javascript:alert(1)"
                                         << "temp"
                                         << "" << 0 << true;
    QTest::newRow("connection refused") << "http://127.0.0.1:1/package"
                                        << "temp"
                                        << "" << 0 << false;
    QTest::newRow("read-only temporary folder") << "{server}/packages/setup.exe"
                                                << "read-only"
                                                << "" << 0 << true;
    QTest::newRow("full temporary folder") << "{server}/packages/setup.exe"
                                           << "1 MiB"
                                           << "" << 1 << true;
    QTest::newRow("endless body on a small disk") << "{server}/endless"
                                                  << "4 MiB"
                                                  << "" << 1 << true;
    QTest::newRow("directory at the package path") << "{server}/packages/setup.exe"
                                                   << "temp"
                                                   << "directory" << 1 << true;
    QTest::newRow("package name too long") << "{server}/packages/setup.exe"
                                           << "temp"
                                           << "long name" << 0 << true;
}

void TestDownload::failuresEndTheDownload()
{
    QFETCH(QString, address);
    QFETCH(QString, disk);
    QFETCH(QString, obstacle);
    QFETCH(int, maxRequests);
    QFETCH(bool, atOnce);

    std::unique_ptr<SmallDisk> smallDisk;
    QString folder = m_dir->path();
    if (disk != "temp") {
        smallDisk =
            std::make_unique<SmallDisk>(disk == "4 MiB" ? 4 << 20 : 1 << 20,
                                        disk == "read-only" ? SmallDisk::ReadOnly : SmallDisk::Writable);
        if (!smallDisk->isValid())
            QSKIP(qPrintable(smallDisk->why()));
        folder = smallDisk->path();
    }
    QString path = folder + "/setup2.0.1.exe";
    if (obstacle == "directory")
        QVERIFY(QDir().mkpath(path));
    else if (obstacle == "long name")
        path = folder + "/" + QString(300, 'n') + ".exe";

    // Shipped supervision times: the whole round of pauses (7.75 s) is part of what is measured.
    m_server->queueFault("/endless", ServerFault::endless());
    Download download(address.replace("{server}", m_server->baseUrl()), path);
    QSignalSpy failed(&download, &Download::failed);
    QSignalSpy finished(&download, &Download::finished);
    QElapsedTimer clock;
    clock.start();
    download.start();
    QVERIFY(failed.wait(15000));
    const qint64 endedAt = clock.elapsed();
    qDebug() << "failed after" << endedAt << "ms:" << failed.first().first().toString();

    QCOMPARE(finished.count(), 0);
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY2(m_server->hits().size() <= maxRequests, qPrintable(QString::number(m_server->hits().size())));
    // Five replacements after the first worker, unless the first failure was for good.
    QCOMPARE(download.clientName(),
             atOnce ? QString("DownLoadProcess")
                    : QString("DownLoadProcess_%1").arg(Download::kRetriesWithoutProgress - 1));
    if (atOnce)
        QVERIFY2(endedAt < 5000, qPrintable(QString::number(endedAt)));
    // A package that could not fit leaves nothing on the disk it filled.
    if (disk == "1 MiB" || disk == "4 MiB")
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    // Nothing more happens once the download has failed.
    QTest::qWait(1000);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(download.clientName(),
             atOnce ? QString("DownLoadProcess")
                    : QString("DownLoadProcess_%1").arg(Download::kRetriesWithoutProgress - 1));
}

void TestDownload::progressKeepsReplacementsComing()
{
    // Every connection breaks after 1 MiB: far more replacements than the limit, each bringing
    // bytes, so the download carries on to the end.
    const int drops = int(m_package.size() / (1 << 20)) + 1;
    QVERIFY(drops > Download::kRetriesWithoutProgress + 1);
    for (int i = 0; i < drops; ++i)
        m_server->queueFault(packagePath, ServerFault::dropAfter(1 << 20));
    auto download = makeDownload();
    QSignalSpy failed(download.get(), &Download::failed);
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    QVERIFY(finished.wait(60000));

    QCOMPARE(failed.count(), 0);
    QVERIFY(readFile(savePath()) == m_package);
    QVERIFY2(m_server->ranges(packagePath).size() > Download::kRetriesWithoutProgress + 1,
             qPrintable(m_server->ranges(packagePath).join(',')));
}

void TestDownload::pausesGrowWhileNothingComes()
{
    // Workers that give up without a byte: the shipped pauses before each replacement, then the
    // end, after five replacements.
    auto download = makeSupervisorOnly();
    QSignalSpy failed(download.get(), &Download::failed);
    download->start();
    QList<qint64> pauses;
    QElapsedTimer clock;
    for (int attempt = 0; attempt <= Download::kRetriesWithoutProgress; ++attempt) {
        const QString name =
            attempt == 0 ? QString("DownLoadProcess") : QString("DownLoadProcess_%1").arg(attempt - 1);
        QVERIFY(pollUntil([&] { return download->clientName() == name; }, 10000, 1));
        if (attempt > 0)
            pauses << clock.elapsed();
        FakeWorker worker(download->serverPort(), name, download->workerSecret());
        QTRY_VERIFY(worker.codes().contains("startDownFile"));
        // From before the worker gives up: the replacement cannot come sooner than the pause.
        clock.start();
        worker.send("reDownFile", {{"reason", "connection refused"}});
        QTRY_VERIFY(worker.codes().contains("quit"));
    }
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QString("connection refused"));
    QCOMPARE(pauses.size(), Download::kRetriesWithoutProgress);
    for (int i = 0; i < pauses.size(); ++i) {
        const int expected = Download::kFirstBackOffMs << i;
        QVERIFY2(pauses.at(i) >= expected && pauses.at(i) < expected + 1000,
                 qPrintable(QString("pause %1: %2 ms").arg(i).arg(pauses.at(i))));
    }
}

void TestDownload::stallShowsWhatIsOnDisk()
{
    const qint64 stallAt = 2000000;
    // 64 KiB every 5 ms: the bytes come in steps that the watch below can tell apart.
    m_server->queueFault(packagePath, ServerFault::stallAfter(stallAt).paced(64 * 1024 * 200));
    auto download = makeDownload();
    QSignalSpy progress(download.get(), &Download::downloadProgress);
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = -1;
    qint64 lastChangeAt = -1;
    qint64 reportedAt = -1;
    download->start();
    // The partial file is watched every millisecond; the last change is when the data stopped.
    QVERIFY(pollUntil(
        [&] {
            const qint64 size = partialSize();
            if (size != lastSize) {
                lastSize = size;
                lastChangeAt = clock.elapsed();
            }
            if (reportedAt < 0 && !progress.isEmpty() && progress.last().at(0).toLongLong() == stallAt)
                reportedAt = clock.elapsed();
            return reportedAt >= 0 && lastSize == stallAt;
        },
        20000, 1));
    qDebug() << "on-disk figure reported" << reportedAt - lastChangeAt << "ms after the last byte";
    QVERIFY2(reportedAt - lastChangeAt <= 200,
             qPrintable(QString("shown %1 ms after the last byte").arg(reportedAt - lastChangeAt)));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(m_package.size()));
    m_server->releaseStalls();
}

void TestDownload::strangerCannotTakeTheWorkersPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("secret");
    QTest::newRow("worker's name, no secret") << "DownLoadProcess" << QByteArray();
    QTest::newRow("worker's name, wrong secret") << "DownLoadProcess" << QByteArray(32, 'a');
    QTest::newRow("another worker-like name") << "DownLoadProcess_0" << QByteArray();
}

void TestDownload::strangerCannotTakeTheWorkersPlace()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, secret);

    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    auto download = makeDownload();
    QSignalSpy finished(download.get(), &Download::finished);
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    waitForWorker("DownLoadProcess", &pid);

    // A local process that connects and claims a name; it records every frame it is sent.
    QWebSocket stranger;
    QStringList heard;
    connect(&stranger, &QWebSocket::textMessageReceived, &stranger,
            [&](const QString& text) { heard << text; });
    QNetworkRequest request(QUrl(serverUrlForPort(download->serverPort())));
    if (!secret.isEmpty())
        request.setRawHeader("X-Client-Secret", secret);
    QSignalSpy open(&stranger, &QWebSocket::connected);
    stranger.open(request);
    QVERIFY(open.wait(5000));
    stranger.sendTextMessage(registrationText(name));
    stranger.sendTextMessage(mapToJsonText({{"code", "finishedDownFile"}}));

    m_server->releaseStalls();
    QVERIFY(finished.wait(20000));
    QVERIFY(readFile(savePath()) == m_package);
    // The real worker finished the download it started, and no other was needed.
    QCOMPARE(download->clientName(), QString("DownLoadProcess"));
    QCOMPARE(m_server->ranges(packagePath), QStringList{""});
    // Told nothing: no address, no save path, no greeting, not even "quit". Its connection is
    // closed, without a word, once its time to register is over.
    QVERIFY2(heard.isEmpty(), qPrintable(heard.join('\n')));
    QVERIFY(!isProcessRunning(pid) || workerPid(ownPid(), "DownLoadProcess") == pid);
}

void TestDownload::destroyingDownloadEndsItsWorkers()
{
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    auto download = makeDownload();
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    waitForWorker("DownLoadProcess", &pid);

    download.reset();
    QVERIFY(!isProcessRunning(pid));
    QVERIFY(runningWorkers(ownPid()).isEmpty());
}

void TestDownload::killedUpdaterLeavesNoWorker_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("worker running") << false;
    // A stopped process does not act on SIGTERM; nothing would ever continue it.
    QTest::newRow("worker stopped") << true;
}

void TestDownload::killedUpdaterLeavesNoWorker()
{
    QFETCH(bool, stopped);
    m_server->queueFault(packagePath, ServerFault::stallAfter(1000000));
    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(QCoreApplication::applicationFilePath(),
                  {"--host", m_server->url(packagePath), savePath()});
    QVERIFY(updater.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    QTRY_VERIFY_WITH_TIMEOUT((pid = workerPid(updater.processId(), "DownLoadProcess")) != 0, 5000);

    if (stopped)
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    updater.kill();
    QVERIFY(updater.waitForFinished(5000));
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(pollUntil([pid] { return !isProcessRunning(pid); }, 2000, 5));
    qDebug() << "worker gone" << sinceKill.elapsed() << "ms after the updater";
}

void TestDownload::connectionFloodDuringADownload_data()
{
    QTest::addColumn<bool>("handshake");
    QTest::newRow("2000 silent connections") << false;
    QTest::newRow("2000 handshakes that never register") << true;
}

// Another local user floods the messaging port while the package comes in. The updater holds no
// more than a handful of the strangers' connections at a time, so under a desktop's limit of 1024
// descriptors the download completes and the thread that checks the package can still start.
void TestDownload::connectionFloodDuringADownload()
{
    QFETCH(bool, handshake);
    constexpr int floodSize = 2000;

    // The flood's own ends are in this process.
    rlimit limit = {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t needed = floodSize + 400;
    if (limit.rlim_cur < needed) {
        if (limit.rlim_max < needed)
            QSKIP("this process may not open the 2000 connections of the flood");
        limit.rlim_cur = needed;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }

    // 8 MiB at 1 MiB a second: the flood comes and goes while the bytes flow.
    m_server->queueFault(packagePath, ServerFault::trickle(1 << 20));
    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    updater.start(QCoreApplication::applicationFilePath(),
                  {"--flood-host", m_server->url(packagePath), savePath()});
    QVERIFY(updater.waitForStarted(5000));
    QByteArray output;
    connect(&updater, &QProcess::readyReadStandardOutput, &updater,
            [&] { output += updater.readAllStandardOutput(); });
    QTRY_VERIFY_WITH_TIMEOUT(output.contains('\n'), 5000);
    const quint16 port = quint16(output.mid(output.indexOf("port ") + 5).split('\n').first().toUInt());
    QVERIFY(port != 0);
    QTRY_VERIFY_WITH_TIMEOUT(partialSize() > 0, 10000);

    const qint64 pid = updater.processId();
    const int before = descriptorCount(pid);
    int peak = before;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, &sampler, [&] { peak = qMax(peak, descriptorCount(pid)); });
    sampler.start(10);

    const QByteArray request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    int opened = 0;
    int closedByUpdater = 0;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < floodSize; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* socket = flood.back().get();
        connect(socket, &QTcpSocket::connected, socket, [&, socket] {
            ++opened;
            if (handshake)
                socket->write(request);
        });
        connect(socket, &QTcpSocket::disconnected, socket, [&] { ++closedByUpdater; });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    QTRY_COMPARE_WITH_TIMEOUT(opened, floodSize, 30000);
    const int floodPeak = peak;

    QVERIFY2(updater.waitForFinished(30000), output.constData());
    sampler.stop();
    qDebug().noquote() << QString("updater's descriptors: %1 before the flood, at most %2 during it, "
                                  "%3 of %4 connections closed by the updater; %5 still open")
                              .arg(before)
                              .arg(floodPeak)
                              .arg(closedByUpdater)
                              .arg(floodSize)
                              .arg(floodSize - closedByUpdater);
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QVERIFY(readFile(savePath()) == m_package);
    QVERIFY2(output.contains("checked " + sha256Of(savePath())), output.constData());
    // The strangers' connections beyond the updater's own: no more than those waiting to register,
    // and a few of the updater's own that may come and go meanwhile.
    QVERIFY2(floodPeak <= before + WebSocketServer::kDefaultMaxUnregistered + 8,
             qPrintable(QString("%1 descriptors before the flood, %2 during it").arg(before).arg(floodPeak)));
}

namespace {
// Plays the updater for connectionFloodDuringADownload, under a desktop's descriptor limit: runs a
// download, prints the port of its messaging server for the flood, and once the package is in,
// starts a thread, as the package check does, that reads it back and prints its digest.
int runFloodHost(int argc, char* argv[])
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > kDesktopDescriptorLimit) {
        limit.rlim_cur = kDesktopDescriptorLimit;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    QCoreApplication app(argc, argv);
    const QString savePath = QString::fromLocal8Bit(argv[3]);
    Download download(QString::fromLocal8Bit(argv[2]), savePath);
    QByteArray digest;
    std::unique_ptr<QThread> check(QThread::create([&] { digest = sha256Of(savePath); }));
    QObject::connect(check.get(), &QThread::finished, &app, [&] {
        std::printf("checked %s\n", digest.constData());
        std::fflush(stdout);
        app.exit(digest.isEmpty() ? 1 : 0);
    });
    QObject::connect(&download, &Download::finished, &app, [&] { check->start(); });
    QObject::connect(&download, &Download::failed, &app, [&](const QString& why) {
        std::printf("failed %s\n", qPrintable(why));
        std::fflush(stdout);
        app.exit(1);
    });
    download.start();
    std::printf("port %d\n", int(download.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
} // namespace

// With "--host <url> <savePath>" this program plays the updater for killedUpdaterLeavesNoWorker:
// it only runs a download, until it is killed. With "--flood-host <url> <savePath>" it plays it
// for connectionFloodDuringADownload.
int main(int argc, char* argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--host") == 0) {
        QCoreApplication app(argc, argv);
        Download download(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        download.start();
        return app.exec();
    }
    if (argc == 4 && qstrcmp(argv[1], "--flood-host") == 0)
        return runFloodHost(argc, argv);
    QCoreApplication app(argc, argv);
    TestDownload test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download.moc"
