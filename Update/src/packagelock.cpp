#include "packagelock.h"

#include <QCoreApplication>
#include <QDebug>

PackageLock::PackageLock(QObject* parent) : QObject(parent) {}

PackageLock::~PackageLock() = default;

bool PackageLock::lock(const QString& packagePath)
{
    if (holds(packagePath))
        return true;
    auto lock = std::make_unique<QLockFile>(packagePath + ".lock");
    // A download may take hours: only a holder that is no longer running makes the lock stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->getLockInfo(&pid, &host, &application);
        qDebug() << "another updater holds the package:" << packagePath << "process" << pid << lock->error();
        return false;
    }
    m_lock = std::move(lock);
    m_lockedPackage = packagePath;
    // The controller is never deleted; the lock goes when the run ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PackageLock::release, Qt::UniqueConnection);
    return true;
}

void PackageLock::release()
{
    m_lock.reset();
}

bool PackageLock::holds(const QString& packagePath) const
{
    return m_lock && m_lockedPackage == packagePath;
}
