// Twenty downloads in a row of one large package through the updater's own download supervision
// and the real worker program, each through faults drawn from a seeded generator: the worker
// killed mid-transfer, the server dropping the connection, and the server ignoring ranges so that
// every resume starts over. Every package must come out byte for byte, no worker may outlive its
// download, and nothing may be written outside the temporary folder but the worker's logs.
#include "download.h"
#include "eventwait.h"
#include "filedigest.h"
#include "filetree.h"
#include "leftoverworkers.h"
#include "referenceserver.h"
#include "testenv.h"
#include "workerprocesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 kPackageSize = 64 * MiB;
constexpr int kRounds = 20;
// Change it to explore other mixes; ENDURANCE_SEED overrides it for one run.
constexpr quint32 kDefaultSeed = 20240517;
// The watchdog only matters if a transfer hangs in a way none of the planned faults causes; a
// short one keeps such a round from eating the time of the whole run.
constexpr int kStallIntervalMs = 5000;
// No fault closer to the start of a response than this, and no kill closer to its end than
// kKillMargin: a kill is aimed at a transfer under way, and the worker reads what the network
// holds for it well after the server has sent it.
constexpr qint64 kMinFaultOffset = MiB / 4;
constexpr qint64 kKillMargin = 4 * MiB;

enum class Fault
{
    None, // the attempt completes
    Drop, // the server closes the connection
    Kill, // the worker is killed with SIGKILL
};

quint32 seed()
{
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("ENDURANCE_SEED").toUInt(&ok);
    return ok ? fromEnvironment : kDefaultSeed;
}

QString mib(qint64 bytes)
{
    return QString::number(double(bytes) / MiB, 'f', 1) + " MiB";
}

} // namespace

class TestEndurance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadThroughFaults_data();
    void downloadThroughFaults();

private:
    QString savePath() const { return QDir::tempPath() + "/setup2.0.1.exe"; }
    QString partialPath() const { return savePath() + "_0"; }

    std::unique_ptr<TestEnvironment> m_env;
    QString m_packagesDir;
    QString m_packageMd5;
    FileTree m_treeBefore;
    QElapsedTimer m_runClock;
};

void TestEndurance::initTestCase()
{
    m_runClock.start();
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe"));

    // The package lives in the server's own folder.
    m_packagesDir = m_env->root() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
    QFile package(m_packagesDir + "/setup.exe");
    QVERIFY(package.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray piece(int(MiB), Qt::Uninitialized);
    QRandomGenerator content(seed());
    for (qint64 written = 0; written < kPackageSize; written += piece.size()) {
        content.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        QCOMPARE(package.write(piece), qint64(piece.size()));
    }
    package.close();
    m_packageMd5 = md5OfFile(package.fileName());
    QVERIFY(!m_packageMd5.isEmpty());

    m_treeBefore = snapshotFileTree(m_env->root(), {"tmp"});
}

void TestEndurance::cleanupTestCase()
{
    if (!m_env)
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(leftoverWorkers(m_env->root()).isEmpty(), "a download worker is still running",
                              5000);
    // The workers' logs are the one thing they may keep outside the temporary folder.
    const QStringList changes =
        fileTreeChanges(m_treeBefore, snapshotFileTree(m_env->root(), {"tmp"}), {"cache/DownLoadProcess"});
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join('\n')));
    const QStringList leftInTemp =
        QDir(QDir::tempPath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(leftInTemp.isEmpty(), qPrintable(leftInTemp.join(", ")));
    qInfo().noquote()
        << QString("%1 rounds in %2 s").arg(kRounds).arg(m_runClock.elapsed() / 1000.0, 0, 'f', 1);
}

void TestEndurance::downloadThroughFaults_data()
{
    QTest::addColumn<bool>("ignoreRange");
    // One entry per attempt that fails: how it fails, and where, as a share of what its response
    // still has to send; the attempt after the last one completes.
    QTest::addColumn<QList<int>>("faults");
    QTest::addColumn<QList<int>>("percents");

    qInfo().noquote() << QString("seed %1 (set ENDURANCE_SEED to try another)").arg(seed());
    QRandomGenerator plan(seed());
    for (int round = 1; round <= kRounds; ++round) {
        const bool ignoreRange = plan.bounded(3) == 0;
        QList<int> faults;
        QList<int> percents;
        QStringList texts;
        const int count = 1 + int(plan.bounded(3));
        for (int i = 0; i < count; ++i) {
            const Fault fault = plan.bounded(2) == 0 ? Fault::Drop : Fault::Kill;
            // At most half of what is left, so that after three faults the last response still
            // has room for a kill mid-transfer.
            const int percent = 5 + int(plan.bounded(46));
            faults << int(fault);
            percents << percent;
            texts << QString("%1 at %2%").arg(fault == Fault::Drop ? "drop" : "kill").arg(percent);
        }
        QTest::addRow("round %02d: %s%s", round, ignoreRange ? "ranges ignored, " : "",
                      qPrintable(texts.join(", ")))
            << ignoreRange << faults << percents;
    }
}

void TestEndurance::downloadThroughFaults()
{
    QFETCH(bool, ignoreRange);
    QFETCH(QList<int>, faults);
    QFETCH(QList<int>, percents);

    ReferenceServer server;
    QVERIFY(server.start(QStringList{"--packages", m_packagesDir} +
                         (ignoreRange ? QStringList{"--ignore-range"} : QStringList())));
    const QString packagePath = "/packages/setup.exe";
    Download download(server.url(packagePath), savePath());
    download.setStallInterval(kStallIntervalMs);
    QSignalSpy finished(&download, &Download::finished);
    QElapsedTimer clock;
    clock.start();

    qint64 onDisk = 0;
    for (int attempt = 0; attempt <= faults.size(); ++attempt) {
        const bool last = attempt == faults.size();
        const Fault fault = last ? Fault::None : Fault(faults.at(attempt));
        // What this attempt's response holds: the rest of the file, or all of it when the
        // server ignores the range.
        const qint64 remaining = kPackageSize - (ignoreRange ? 0 : onDisk);
        const qint64 at = last ? 0
                               : qBound<qint64>(kMinFaultOffset, remaining * percents.at(attempt) / 100,
                                                remaining - kKillMargin);
        // Queued while no worker is fetching: the previous one is gone and its replacement
        // waits out the restart delay, so this fault meets the replacement's request.
        if (fault == Fault::Drop)
            server.queueFault(packagePath, ServerFault::dropAfter(at));
        const int requestsBefore = server.hits().size();
        // Nothing flows until the replacement asks: whatever is sent from here on is its response.
        const qint64 sentBefore = server.bodyBytesSent();
        if (attempt == 0)
            download.start();

        QVERIFY2(pollUntil([&] { return server.hits().size() > requestsBefore; }, 10000),
                 qPrintable(QString("no request for attempt %1").arg(attempt + 1)));
        const ReferenceServer::Hit hit = server.hits().at(requestsBefore);
        // Every replacement takes up the file exactly as the worker before it left it.
        QCOMPARE(hit.range, onDisk > 0 ? QString("bytes=%1-").arg(onDisk) : QString());
        QCOMPARE(hit.status, onDisk > 0 && !ignoreRange ? 206 : 200);
        QCOMPARE(download.clientName(),
                 attempt == 0 ? QString("DownLoadProcess") : QString("DownLoadProcess_%1").arg(attempt - 1));
        if (last)
            break;

        qint64 pid = 0;
        QVERIFY(pollUntil(
            [&] { return (pid = workerPid(QCoreApplication::applicationPid(), download.clientName())) != 0; },
            5000));
        if (fault == Fault::Kill) {
            qint64 lastSent = -1;
            // While bytes are on their way to it.
            const bool reached = pollUntil(
                [&] {
                    const qint64 sent = server.bodyBytesSent();
                    const bool flowing = sent != lastSent;
                    lastSent = sent;
                    return !finished.isEmpty() || (flowing && sent - sentBefore >= at);
                },
                30000);
            QVERIFY2(reached, qPrintable("the transfer never reached " + mib(at)));
            QVERIFY2(finished.isEmpty(), qPrintable("the download finished before the kill at " + mib(at)));
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        }
        // A dropped connection ends the worker too: it asks to be replaced and is told to quit.
        // Looked for closely: the next fault has to be queued within the restart delay.
        QVERIFY2(pollUntil([&] { return !isProcessRunning(pid); }, 10000),
                 qPrintable(QString("worker %1 did not end").arg(download.clientName())));
        QVERIFY(finished.isEmpty());
        onDisk = QFileInfo(partialPath()).size();
    }

    QVERIFY2(!finished.isEmpty() || finished.wait(60000), "the download did not finish within a minute");
    const qint64 took = clock.elapsed();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(md5OfFile(savePath()), m_packageMd5);
    QVERIFY(!QFile::exists(partialPath()));
    QTRY_VERIFY2_WITH_TIMEOUT(leftoverWorkers(m_env->root()).isEmpty(), "a worker outlived the download",
                              5000);
    const QStringList inTemp =
        QDir(QDir::tempPath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(inTemp, QStringList{QFileInfo(savePath()).fileName()});
    QVERIFY(QFile::remove(savePath()));

    QStringList requests;
    for (const ReferenceServer::Hit& hit : server.hits())
        requests << QString("%1 %2").arg(hit.range.isEmpty() ? QString("whole") : hit.range).arg(hit.status);
    qInfo().noquote() << QString("%1 ms, %2 sent, requests: %3")
                             .arg(took)
                             .arg(mib(server.bodyBytesSent()))
                             .arg(requests.join(", "));
}

QTEST_GUILESS_MAIN(TestEndurance)
#include "tst_endurance.moc"
