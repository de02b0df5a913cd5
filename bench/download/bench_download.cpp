// Fetches a 512 MiB package through the supervised worker (Download and the real worker program)
// and with curl from the same server in the same run, then kills the worker half-way through a
// second download and measures how many bytes the server had to send twice.
#include "download.h"
#include "packageserver.h"
#include "testenv.h"
#include "workerprocesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
constexpr qint64 kPackageSize = 512LL * 1024 * 1024;
constexpr int kRounds = 3;
constexpr int kKillRuns = 3;

bool generatePackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(42);
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < kPackageSize; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

bool sameAs(const QString& path, const uchar* expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != kPackageSize)
        return false;
    const uchar* data = file.map(0, kPackageSize);
    return data && std::memcmp(data, expected, size_t(kPackageSize)) == 0;
}

double mibPerSecond(qint64 ms)
{
    return double(kPackageSize) / (1024.0 * 1024.0) / (double(qMax<qint64>(ms, 1)) / 1000.0);
}

// Milliseconds for curl to fetch the package into path, or -1.
qint64 timeCurl(const QString& url, const QString& path)
{
    QFile::remove(path);
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start("curl", {"-s", "-f", "-o", path, url});
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
        return -1;
    return clock.elapsed();
}

// Runs the event loop until done() holds or the time is up.
template <typename Done> bool runUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    return done();
}

// Milliseconds from start() to finished() for a download through the worker, or -1.
qint64 timeWorker(const QString& url, const QString& path)
{
    QFile::remove(path);
    Download download(url, path);
    bool finished = false;
    QObject::connect(&download, &Download::finished, [&] { finished = true; });
    QElapsedTimer clock;
    clock.start();
    download.start();
    if (!runUntil([&] { return finished; }, 300000))
        return -1;
    return clock.elapsed();
}

// Downloads the package through the worker, kills the worker with SIGKILL once half of it is on
// disk, and returns how many more bytes than the package the server sent, or -1.
qint64 bytesSentTwiceAfterKill(const PackageServer& server, const QString& url, const QString& savePath,
                               const uchar* package)
{
    QFile::remove(savePath);
    Download download(url, savePath);
    bool finished = false;
    QObject::connect(&download, &Download::finished, [&] { finished = true; });
    const qint64 sentBefore = server.bytesSent();
    download.start();
    const QString partial = savePath + "_0";
    if (!runUntil([&] { return QFileInfo(partial).size() >= kPackageSize / 2; }, 300000))
        return -1;
    const qint64 pid = workerPid(QCoreApplication::applicationPid(), "DownLoadProcess");
    if (pid == 0)
        return -1;
    ::kill(pid_t(pid), SIGKILL);
    if (!runUntil([&] { return finished; }, 300000) || !sameAs(savePath, package))
        return -1;
    return server.bytesSent() - sentBefore - kPackageSize;
}

void fail(const char* what)
{
    std::fprintf(stderr, "bench_download: %s\n", what);
    std::exit(1);
}
} // namespace

int main(int argc, char* argv[])
{
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString packagePath = dir.path() + "/package.bin";
    if (!dir.isValid() || !generatePackage(packagePath))
        fail("cannot write the package");
    QFile packageFile(packagePath);
    packageFile.open(QIODevice::ReadOnly);
    const uchar* package = packageFile.map(0, kPackageSize);
    if (!package)
        fail("cannot map the package");

    PackageServer server(QByteArray::fromRawData(reinterpret_cast<const char*>(package), int(kPackageSize)));
    const QString url = server.url();

    // Best of a few alternating rounds, so that neither side pays alone for a cold cache.
    qint64 bestCurl = -1;
    qint64 bestWorker = -1;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 curlMs = timeCurl(url, dir.path() + "/curl.bin");
        if (curlMs < 0 || !sameAs(dir.path() + "/curl.bin", package))
            fail("curl did not fetch the package");
        const qint64 workerMs = timeWorker(url, dir.path() + "/worker.bin");
        if (workerMs < 0 || !sameAs(dir.path() + "/worker.bin", package))
            fail("the worker did not fetch the package");
        std::fprintf(stderr, "round %d: curl %lld ms, worker %lld ms\n", round + 1, curlMs, workerMs);
        bestCurl = bestCurl < 0 ? curlMs : qMin(bestCurl, curlMs);
        bestWorker = bestWorker < 0 ? workerMs : qMin(bestWorker, workerMs);
    }
    QFile::remove(dir.path() + "/curl.bin");
    const double curlRate = mibPerSecond(bestCurl);
    const double workerRate = mibPerSecond(bestWorker);
    std::printf("RESULT name=download throughput via worker;value=%.1f;unit=MiB/s;baseline=%.1f;ratio=%.2f;"
                "target=>=0.9\n",
                workerRate, curlRate, workerRate / curlRate);
    std::fflush(stdout);

    // Kill the worker once half the package is on disk; the replacement resumes from there. What
    // is lost sits in socket buffers at that moment, so the figure varies from run to run: the
    // median of a few runs is reported.
    QList<qint64> twice;
    for (int run = 0; run < kKillRuns; ++run) {
        const qint64 extra = bytesSentTwiceAfterKill(server, url, dir.path() + "/resumed.bin", package);
        if (extra < 0)
            fail("the download killed half-way did not end with the package");
        std::fprintf(stderr, "killed at half: %lld bytes sent twice\n", extra);
        twice.append(extra);
    }
    std::sort(twice.begin(), twice.end());
    std::printf("RESULT name=bytes fetched twice after SIGKILL at half;value=%.3f;unit=%%;baseline=0;ratio=-;"
                "target=<=1%%\n",
                100.0 * double(twice.at(twice.size() / 2)) / double(kPackageSize));
    return 0;
}
