/*
 * Reads the launcher's record of its last run once: whenever something stands at the path, it is
 * removed, whether the record is returned or refused. The checks run in order (presence,
 * untrustedFileReason, readability, size, JSON form, age), and the first that fails logs its
 * reason and removes the entry through notBelieved.
 */
#include "lastinstallation.h"

#include "privatefolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Far more than any record the launcher writes.
constexpr qint64 largestRecord = 64 * 1024;

void removeRecord(const QString& path)
{
    // A real folder goes with everything in it, while a link (even one to a folder) or a plain
    // file goes through QFile::remove, so a link's target is left alone.
    const QFileInfo entry(path);
    const bool removed =
        entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        qDebug().noquote() << "the installation record could not be removed:" << path;
}

std::optional<InstallationRecord> notBelieved(const QString& path, const QString& why)
{
    qDebug().noquote() << "installation record not believed, removed:" << path << why;
    removeRecord(path);
    return std::nullopt;
}

} // namespace

std::optional<InstallationRecord> takeLastInstallation(const QString& path, const QDateTime& now)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo entry(path);
    // A dangling link reports exists() as false, yet it still counts here, so it is checked and
    // removed like any other entry.
    if (!entry.exists() && !entry.isSymLink())
        return std::nullopt;
    const QString foreign = untrustedFileReason(path);
    if (!foreign.isEmpty())
        return notBelieved(path, foreign);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return notBelieved(path, QString("it cannot be read: %1").arg(file.errorString()));
    // Reading one byte past the limit tells an oversized file from one exactly at it: 65537 bytes
    // read means refusal, 65536 passes.
    const QByteArray json = file.read(largestRecord + 1);
    file.close();
    if (json.size() > largestRecord)
        return notBelieved(path, QString("it is larger than %1 bytes").arg(largestRecord));
    QString problem;
    std::optional<InstallationRecord> record = InstallationRecord::fromJson(json, &problem);
    if (!record)
        return notBelieved(path, problem);
    // A record written 31 days before `now` falls before the cutoff and is refused, while one
    // written 29 days before passes.
    if (record->time < now.addDays(-lastInstallationMaxAgeDays))
        return notBelieved(path, QString("it was written %1, more than %2 days ago")
                                     .arg(record->time.toString(Qt::ISODate))
                                     .arg(lastInstallationMaxAgeDays));
    // Even a believed record is removed before it is returned, so each record is reported at most
    // once.
    removeRecord(path);
    return record;
}
