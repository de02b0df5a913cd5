#pragma once

#include "updatefailure.h"

#include <QObject>
#include <QString>

// One run at a time downloads and hands off a given package: a lock file sits beside it in the
// private folder ("<package>.lock"), held from the start of the download to the end of the run.
// It holds the holder's process id, program name and machine, one per line.
class PackageLock : public QObject
{
    Q_OBJECT
public:
    explicit PackageLock(QObject* parent = nullptr);
    ~PackageLock() override;

    // Holds the package's lock for the rest of the run. False when another updater holds it, or
    // when the private folder or the lock file cannot be used; the log line and refusal() say
    // which. A stale lock is replaced.
    bool lock(const QString& packagePath);
    bool holds(const QString& packagePath) const;
    void release();
    // Why the last lock() failed.
    QString refusal() const { return m_failure.detail; }
    // The same as a failure of the run: "busy" only when another updater holds the package; an
    // unsafe folder when the private folder or a folder on its way is another user's; the disk
    // for anything else that kept the lock from being written.
    const UpdateFailure& failure() const { return m_failure; }

    // Why the lock file at `lockPath` no longer holds anything, or an empty text when it names a
    // live updater on this machine. Anything that cannot show such a holder is stale: a link, a
    // folder, a file that cannot be read, is empty or malformed, names another machine, or names
    // a process that has ended or is not an updater.
    static QString staleReason(const QString& lockPath);

private:
    bool refuse(UpdateFailure::Kind kind, const QString& why, const QString& place = QString());

    QString m_lockPath;
    QString m_lockedPackage;
    UpdateFailure m_failure;
};
