// Fetches a 512 MiB package through the supervised worker (Download and the real worker program)
// and with curl from the same server in the same run, then kills the worker half-way through a
// second download and measures how many bytes had to be fetched twice.
#include "download.h"
#include "eventwait.h"
#include "referenceserver.h"
#include "socketlookup.h"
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
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr qint64 kPackageSize = 512LL * 1024 * 1024;
constexpr int kRounds = 9;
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

// The previous run's half a gigabyte is written out before the next run starts, so that no run
// pays for the one before it.
void settleDisk()
{
    ::sync();
}

// Milliseconds for curl to fetch the package into path, or -1.
qint64 timeCurl(const QString& url, const QString& path)
{
    QFile::remove(path);
    settleDisk();
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start("curl", {"-s", "-f", "-o", path, url});
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
        return -1;
    return clock.elapsed();
}

// Milliseconds from start() to finished() for a download through the worker, or -1.
qint64 timeWorker(const QString& url, const QString& path)
{
    QFile::remove(path);
    settleDisk();
    Download download(url, path);
    // No polling here: a timer waking this process (the server's) every millisecond would take
    // CPU time from the transfer that curl's run does not lose.
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&download, &Download::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    download.start();
    loop.exec();
    return finished ? clock.elapsed() : -1;
}

// Bytes of the connection from the server's port to clientPort that the client's system has
// acknowledged: what it has fetched, response header included. Found among this process's own
// descriptors (the server runs here); -1 when the connection is not found.
qint64 bytesAcknowledgedByClient(quint16 serverPort, int clientPort)
{
    const int fd = findTcpConnection(serverPort, quint16(clientPort));
    tcp_info info = {};
    socklen_t length = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return -1;
    return qint64(info.tcpi_bytes_acked);
}

struct KillRun
{
    qint64 fetchedTwice = -1; // reached the worker's system before the kill, fetched again after
    qint64 sentTwice = -1;    // written by the server twice, its own send buffer included
};

// Downloads the package through the worker and kills the worker with SIGKILL once half of it is
// on disk; the replacement resumes from the partial file.
KillRun killAtHalf(const ReferenceServer& server, const QString& url, const QString& savePath,
                   const uchar* package)
{
    KillRun run;
    QFile::remove(savePath);
    Download download(url, savePath);
    bool finished = false;
    QObject::connect(&download, &Download::finished, [&] { finished = true; });
    const qint64 sentBefore = server.bodyBytesSent();
    const int hitsBefore = server.hits().size();
    download.start();
    const QString partial = savePath + "_0";
    if (!pollUntil([&] { return QFileInfo(partial).size() >= kPackageSize / 2; }, 300000))
        return run;
    const qint64 pid = workerPid(QCoreApplication::applicationPid(), "DownLoadProcess");
    const QList<ReferenceServer::Hit> hits = server.hits().mid(hitsBefore);
    if (pid == 0 || hits.size() != 1)
        return run;
    const qint64 acknowledged = bytesAcknowledgedByClient(server.port(), hits.first().clientPort);
    ::kill(pid_t(pid), SIGKILL);
    if (acknowledged < 0 || !pollUntil([&] { return finished; }, 300000) || !sameAs(savePath, package))
        return run;
    const QList<ReferenceServer::Hit> resumed = server.hits().mid(hitsBefore + 1);
    if (resumed.isEmpty() || !resumed.first().range.startsWith("bytes="))
        return run;
    const qint64 resumedFrom = resumed.first().range.mid(6).section('-', 0, 0).toLongLong();
    run.fetchedTwice = acknowledged - resumedFrom;
    run.sentTwice = server.bodyBytesSent() - sentBefore - kPackageSize;
    return run;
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

    ReferenceServer server;
    if (!server.start({"--packages", dir.path()}))
        fail("cannot start the server");
    const QString url = server.url("/packages/package.bin");

    // Alternating rounds, so that neither side pays alone for a cold cache or a busy moment of the
    // machine; each side's median round is compared (single rounds of either side swing by a
    // fifth on this machine, so a best round says more about luck than about the path).
    QList<qint64> curlTimes;
    QList<qint64> workerTimes;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 curlMs = timeCurl(url, dir.path() + "/curl.bin");
        if (curlMs < 0 || !sameAs(dir.path() + "/curl.bin", package))
            fail("curl did not fetch the package");
        const qint64 workerMs = timeWorker(url, dir.path() + "/worker.bin");
        if (workerMs < 0 || !sameAs(dir.path() + "/worker.bin", package))
            fail("the worker did not fetch the package");
        std::fprintf(stderr, "round %d: curl %lld ms, worker %lld ms\n", round + 1, curlMs, workerMs);
        curlTimes.append(curlMs);
        workerTimes.append(workerMs);
    }
    QFile::remove(dir.path() + "/curl.bin");
    std::sort(curlTimes.begin(), curlTimes.end());
    std::sort(workerTimes.begin(), workerTimes.end());
    std::fprintf(stderr, "best rounds: curl %lld ms, worker %lld ms\n", curlTimes.first(),
                 workerTimes.first());
    const double curlRate = mibPerSecond(curlTimes.at(kRounds / 2));
    const double workerRate = mibPerSecond(workerTimes.at(kRounds / 2));
    std::printf("RESULT name=download throughput via worker;value=%.1f;unit=MiB/s;baseline=%.1f;ratio=%.2f;"
                "target=>=0.9\n",
                workerRate, curlRate, workerRate / curlRate);
    std::fflush(stdout);

    // Kill the worker once half the package is on disk; the replacement resumes from there.
    // What is fetched twice is what had reached the worker's system but not its file: the
    // figure varies with the moment of the kill, so the median of a few runs is reported. The
    // server's own count of bytes written twice is shown beside it: it also holds what still
    // sat in the server's send buffer, which never left the server.
    QList<qint64> fetchedTwice;
    QList<qint64> sentTwice;
    for (int run = 0; run < kKillRuns; ++run) {
        const KillRun result = killAtHalf(server, url, dir.path() + "/resumed.bin", package);
        if (result.fetchedTwice < 0)
            fail("the download killed half-way did not end with the package");
        std::fprintf(stderr, "killed at half: %lld bytes fetched twice, %lld written twice by the server\n",
                     result.fetchedTwice, result.sentTwice);
        fetchedTwice.append(result.fetchedTwice);
        sentTwice.append(result.sentTwice);
    }
    std::sort(fetchedTwice.begin(), fetchedTwice.end());
    std::sort(sentTwice.begin(), sentTwice.end());
    std::printf("RESULT name=bytes fetched twice after SIGKILL at half;value=%.3f;unit=%%;baseline=0;ratio=-;"
                "target=-\n",
                100.0 * double(fetchedTwice.at(fetchedTwice.size() / 2)) / double(kPackageSize));
    std::printf("RESULT name=bytes the server wrote twice (its send buffer included);value=%.3f;unit=%%;"
                "baseline=0;ratio=-;target=-\n",
                100.0 * double(sentTwice.at(sentTwice.size() / 2)) / double(kPackageSize));
    return 0;
}
