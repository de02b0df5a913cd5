#include "download.h"
#include "messageformat.h"
#include "packagedata.h"
#include "packageserver.h"
#include "proxyclient.h"
#include "testenv.h"
#include "workerprocesses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

// A worker played by the test: registers with the download's server under a worker name and
// sends whatever the test wants.
class FakeWorker
{
public:
    FakeWorker(quint16 port, const QString& name)
        : m_client(QUrl(serverUrlForPort(port)), name, nullptr),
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
    void secondStartBeginsAgainFromZero();
    void startDuringADownloadEndsComplete();
    void stopEndsTheWorkerForGood();

    void zeroCountsEmitNothing_data();
    void zeroCountsEmitNothing();
    void strayWorkerIsToldToQuit();
    void finishedDownFileIsChecked_data();
    void finishedDownFileIsChecked();
    void watchdogCompletesASilentWorkerAtTotal();

    void destroyingDownloadEndsItsWorkers();
    void killedUpdaterLeavesNoWorker();

private:
    std::unique_ptr<Download> makeDownload(const QString& path = "/package");
    // A download whose worker program does not exist, so only fake workers register.
    std::unique_ptr<Download> makeSupervisorOnly();
    QString savePath() const { return m_dir->path() + "/setup2.0.1.exe"; }
    QString partialPath() const { return savePath() + "_0"; }
    qint64 partialSize() const { return QFileInfo(partialPath()).size(); }
    void waitForWorker(const QString& name, qint64* pid);

    std::unique_ptr<TestEnvironment> m_env;
    QByteArray m_package;
    std::unique_ptr<PackageServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDownload::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_package = makePackage(8 * 1024 * 1024, 3);
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe"));
}

void TestDownload::init()
{
    m_server = std::make_unique<PackageServer>(m_package);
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
    QCOMPARE(m_server->packageRanges(), QStringList{""});
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(m_package.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(m_package.size()));
    QCOMPARE(finished.count(), 1);
}

void TestDownload::killedWorkerIsReplacedAndResumes()
{
    // Shipped supervision times: the watchdog stays out of the way and the replacement comes
    // after the real 250 ms.
    m_server->addFault(PackageServer::Fault::Stall, 1000000);
    m_server->addFault(PackageServer::Fault::Stall, 1500000);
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
    QCOMPARE(m_server->packageRanges(), (QStringList{"", "bytes=1000000-", "bytes=2500000-"}));
    QVERIFY(readFile(savePath()) == m_package);
}

void TestDownload::recoversFromServerFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("ignoreRange");
    // After a drop the network layer may discard bytes it had taken in but not handed on, so
    // the first worker's file can end a little before the point of the drop.
    QTest::addColumn<bool>("resumesExactlyAtFault");

    QTest::newRow("connection dropped mid-body") << int(PackageServer::Fault::Drop) << false << false;
    QTest::newRow("transfer stalled, replaced by the watchdog")
        << int(PackageServer::Fault::Stall) << false << true;
    QTest::newRow("range ignored after a drop") << int(PackageServer::Fault::Drop) << true << false;
}

void TestDownload::recoversFromServerFaults()
{
    QFETCH(int, fault);
    QFETCH(bool, ignoreRange);
    QFETCH(bool, resumesExactlyAtFault);

    m_server->addFault(PackageServer::Fault(fault), 2000000);
    m_server->setIgnoreRange(ignoreRange);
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
    const QStringList ranges = m_server->packageRanges();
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

void TestDownload::secondStartBeginsAgainFromZero()
{
    m_server->addFault(PackageServer::Fault::Stall, 1000000);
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
    QCOMPARE(m_server->packageRanges(), (QStringList{"", ""}));
    QVERIFY(readFile(savePath()) == m_package);
}

void TestDownload::startDuringADownloadEndsComplete()
{
    // The earlier worker, told to quit, and the new one share a name; whichever way their
    // registrations cross, one package comes out whole and no worker is left.
    m_server->addFault(PackageServer::Fault::Stall, 1000000);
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
    QCOMPARE(m_server->packageRanges().value(1), QString());
}

void TestDownload::stopEndsTheWorkerForGood()
{
    m_server->addFault(PackageServer::Fault::Stall, 1000000);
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
    QCOMPARE(m_server->packageRanges().size(), 1);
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
    FakeWorker worker(download->serverPort(), "DownLoadProcess");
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

void TestDownload::strayWorkerIsToldToQuit()
{
    auto download = makeSupervisorOnly();
    QSignalSpy progress(download.get(), &Download::downloadProgress);
    download->start();
    FakeWorker current(download->serverPort(), "DownLoadProcess");
    FakeWorker stray(download->serverPort(), "DownLoadProcess_7");
    QTRY_VERIFY(current.codes().contains("startDownFile"));
    // Whatever its name, a worker that registers is told what to fetch.
    QTRY_COMPARE(stray.codes(), QStringList{"startDownFile"});
    QCOMPARE(stray.message(0).value("downUrl").toString(), m_server->url());
    QCOMPARE(stray.message(0).value("savePath").toString(), savePath());
    QCOMPARE(stray.message(0).value("startPos").toULongLong(), qulonglong(0));

    stray.sendProgress(3000, 5000);
    QTRY_COMPARE(stray.codes(), (QStringList{"startDownFile", "quit"}));
    current.sendProgress(1000, 5000);
    QTRY_COMPARE(progress.count(), 1);
    QCOMPARE(progress.first().at(0).toLongLong(), qint64(1000));
    QCOMPARE(current.codes(), QStringList{"startDownFile"});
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
    FakeWorker worker(download->serverPort(), "DownLoadProcess");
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
    download->start();
    QElapsedTimer clock;
    clock.start();
    FakeWorker worker(download->serverPort(), "DownLoadProcess");
    QTRY_VERIFY(worker.codes().contains("startDownFile"));
    worker.sendProgress(5000, 5000);

    // A coarse timer may fire up to 5 % early.
    const int earliest = Download::kStallIntervalMs * 95 / 100;
    QVERIFY(!finished.wait(earliest - 500 - int(clock.elapsed())));
    QVERIFY(finished.wait(4000));
    QVERIFY2(clock.elapsed() >= earliest, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(worker.codes().contains("quit"));
    QCOMPARE(download->clientName(), QString("DownLoadProcess"));
}

void TestDownload::destroyingDownloadEndsItsWorkers()
{
    m_server->addFault(PackageServer::Fault::Stall, 1000000);
    auto download = makeDownload();
    download->start();
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    waitForWorker("DownLoadProcess", &pid);

    download.reset();
    QVERIFY(!isProcessRunning(pid));
    QVERIFY(runningWorkers(ownPid()).isEmpty());
}

void TestDownload::killedUpdaterLeavesNoWorker()
{
    m_server->addFault(PackageServer::Fault::Stall, 1000000);
    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(QCoreApplication::applicationFilePath(), {"--host", m_server->url(), savePath()});
    QVERIFY(updater.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(partialSize(), qint64(1000000), 10000);
    qint64 pid = 0;
    QTRY_VERIFY_WITH_TIMEOUT((pid = workerPid(updater.processId(), "DownLoadProcess")) != 0, 5000);

    updater.kill();
    QVERIFY(updater.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(pid), 3000);
}

// With "--host <url> <savePath>" this program plays the updater for killedUpdaterLeavesNoWorker:
// it only runs a download, until it is killed.
int main(int argc, char* argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--host") == 0) {
        QCoreApplication app(argc, argv);
        Download download(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        download.start();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestDownload test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download.moc"
