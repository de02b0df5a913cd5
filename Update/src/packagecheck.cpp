/*
 * Runs the verify step. Each check reads the file's digests on a worker thread while this thread
 * keeps serving events. checkMd5, verify and stillMatches all go through matchMd5. Only checkMd5
 * and verify change the kept verified package, and verify also drops it on a refusal.
 */
#include "packagecheck.h"

#include "scopetrace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <memory>

PackageCheck::PackageCheck(RunEnding runEnding) : m_runEnding(std::move(runEnding)) {}

DigestResult PackageCheck::readDigests(const QString& path, PackageDigests* digests)
{
    std::atomic_bool cancel{false};
    // Starts as Cancelled, so a read stopped before its queued call arrives reports Cancelled.
    DigestResult result = DigestResult::Cancelled;
    QEventLoop waiting;
    // The reader hands its result to this thread as a queued call, which also ends the wait.
    const std::unique_ptr<QThread> reader(QThread::create([&] {
        PackageDigests read;
        const DigestResult outcome = filePackageDigests(path, &read, &cancel);
        QMetaObject::invokeMethod(
            &waiting,
            [&, outcome, read] {
                result = outcome;
                *digests = read;
                waiting.quit();
            },
            Qt::QueuedConnection);
    }));
    reader->start();
    // The host closing the connection quits every event loop, this one included; a loop started
    // after that would wait for the whole read.
    if (!m_runEnding())
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // Stop the worker and join it before the locals it writes go out of scope.
    cancel = true;
    reader->wait();
    // A read that finished before it could be told to stop still counts.
    QCoreApplication::sendPostedEvents(&waiting, QEvent::MetaCall);
    return result;
}

std::optional<VerifiedPackage> PackageCheck::matchMd5(const QString& path, const QString& md5, qint64* size)
{
    ScopeTrace trace("MainWindow::checkMd5(QString path, QString fileMd5)");
    PackageDigests digests;
    const DigestResult result = readDigests(path, &digests);
    if (result == DigestResult::Cancelled) {
        qDebug() << "checkMd5 abandoned: the host closed the connection";
        return std::nullopt;
    }
    if (result == DigestResult::OpenFailed) {
        qDebug() << "checkMd5----file.open fail";
        return std::nullopt;
    }
    qDebug() << "checkMd5----" << path << digests.md5 << md5;
    // Untrusted and ReadFailed also land here, with no message of their own.
    if (result != DigestResult::Ok || digests.md5 != md5)
        return std::nullopt;
    if (size)
        *size = digests.size;
    return VerifiedPackage{path, md5, digests.sha256, digests.size};
}

bool PackageCheck::checkMd5(const QString& path, const QString& md5)
{
    std::optional<VerifiedPackage> package = matchMd5(path, md5);
    if (!package)
        return false;
    m_verified = std::move(package);
    return true;
}

bool PackageCheck::verify(const QString& path, const QVariantHash& description, QString* refusal)
{
    // Cleared first, so a failed MD5 leaves refusal empty as the header promises.
    refusal->clear();
    qint64 size = -1;
    std::optional<VerifiedPackage> package = matchMd5(path, description.value("MD5").toString(), &size);
    if (!package)
        return false;
    *refusal = m_verifier.refusal(description, package->sha256, size);
    if (!refusal->isEmpty()) {
        // An earlier pass must not outlive this refusal.
        m_verified.reset();
        return false;
    }
    m_verified = std::move(package);
    return true;
}

bool PackageCheck::stillMatches(const VerifiedPackage& package)
{
    const std::optional<VerifiedPackage> now = matchMd5(package.path, package.md5);
    // The MD5 alone is not enough: SHA-256 and size must also equal what was verified.
    return now && now->sha256 == package.sha256 && now->size == package.size;
}
