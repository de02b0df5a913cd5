// The package check's digests (MD5 and SHA-256 from one read) against the MD5 alone on the same
// 1 GiB file, in the same run, with the peak resident memory while the check hashes. The MD5
// alone is this benchmark's own yardstick, read in the same 1 MiB pieces; md5sum on the same
// file shows that the yardstick is a fair one.
#include "packagefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr qint64 fileSize = qint64(1024) * 1024 * 1024;

bool writeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * 1024 * 1024, '\0');
    for (qint64 written = 0; written < fileSize; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// VmHWM of this process, in MiB.
double peakResidentMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak over from the current resident size, so that the figure is the hashing's own.
void resetPeakResident()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The yardstick: the file's MD5 alone, read in 1 MiB pieces. Empty when the file cannot be read.
QString md5Alone(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray piece(1024 * 1024, '\0');
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        hash.addData(piece.constData(), static_cast<int>(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

double mibPerSecond(qint64 ms)
{
    return (double(fileSize) / (1024.0 * 1024.0)) / (double(qMax<qint64>(ms, 1)) / 1000.0);
}

void result(const char* name, double value, const char* unit, double baseline, const char* target)
{
    std::printf("RESULT name=%s;value=%.1f;unit=%s;baseline=%.1f;ratio=%.3f;target=%s\n", name, value, unit,
                baseline, value / baseline, target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.path() + "/package.bin";
    if (!dir.isValid() || !writeFile(path)) {
        std::fprintf(stderr, "cannot write the 1 GiB file in %s\n", qPrintable(dir.path()));
        return 1;
    }

    // A first pass brings the file into the page cache, so that every side reads it from memory.
    md5Alone(path);

    // Best of three rounds for each side, taken in turns so that both meet the same machine load.
    constexpr int rounds = 3;
    qint64 baselineMs = -1;
    qint64 ownMs = -1;
    qint64 bothMs = -1;
    QString expected;
    double peak = -1;
    double residentBefore = -1;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        QProcess md5sum;
        md5sum.start("md5sum", {path});
        if (!md5sum.waitForFinished(-1) || md5sum.exitCode() != 0) {
            std::fprintf(stderr, "md5sum failed\n");
            return 1;
        }
        const qint64 md5sumMs = clock.elapsed();
        baselineMs = baselineMs < 0 ? md5sumMs : qMin(baselineMs, md5sumMs);
        expected = QString::fromLatin1(md5sum.readAllStandardOutput()).section(' ', 0, 0);

        clock.restart();
        const QString digest = md5Alone(path);
        const qint64 aloneMs = clock.elapsed();
        ownMs = ownMs < 0 ? aloneMs : qMin(ownMs, aloneMs);
        if (digest != expected) {
            std::fprintf(stderr, "digests differ: %s against md5sum %s\n", qPrintable(digest),
                         qPrintable(expected));
            return 1;
        }

        resetPeakResident();
        residentBefore = peakResidentMiB();
        clock.restart();
        PackageDigests digests;
        const DigestResult both = filePackageDigests(path, &digests);
        const qint64 bothRoundMs = clock.elapsed();
        bothMs = bothMs < 0 ? bothRoundMs : qMin(bothMs, bothRoundMs);
        peak = qMax(peak, peakResidentMiB());
        if (both != DigestResult::Ok || digests.md5 != expected || digests.sha256.size() != 32) {
            std::fprintf(stderr, "MD5 and SHA-256 from one read: MD5 %s against md5sum %s\n",
                         qPrintable(digests.md5), qPrintable(expected));
            return 1;
        }
    }
    std::fprintf(stderr,
                 "md5sum %lld ms, MD5 alone %lld ms, MD5 and SHA-256 %lld ms, resident before hashing "
                 "%.1f MiB\n",
                 static_cast<long long>(baselineMs), static_cast<long long>(ownMs),
                 static_cast<long long>(bothMs), residentBefore);
    result("md5 alone (the yardstick) rate against md5sum", mibPerSecond(ownMs), "MiB/s",
           mibPerSecond(baselineMs), ">=0.9");
    result("md5 and sha256 from one read, rate against md5 alone", mibPerSecond(bothMs), "MiB/s",
           mibPerSecond(ownMs), ">=0.9");
    result("package digests peak resident memory while hashing 1 GiB", peak, "MiB", 1024.0,
           "far below the file size");
    return 0;
}
