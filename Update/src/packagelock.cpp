#include "packagelock.h"

#include "platform.h"
#include "privatefolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

namespace {

QString ownProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QByteArray lockContents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + ownProgramName().toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

// A stale lock is whatever sits at the lock's name; in the private folder all of it is ours.
bool removeEntry(const QString& path)
{
    const QFileInfo entry(path);
    if (entry.isDir() && !entry.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

enum class Creation
{
    Made,
    Exists,
    Failed
};

// The lock appears whole or not at all: it is written under a name of its own first and then
// renamed to the lock's name, which fails when something stands there already. Another updater
// never reads a lock still being written, which would look empty and so stale to it.
Creation createLock(const QString& lockPath, QString* error)
{
    // One argument list: a path may itself hold "%1".
    QFile file(QString("%1.%2.%3.new")
                   .arg(lockPath, QString::number(QCoreApplication::applicationPid()),
                        QString::number(QRandomGenerator::global()->generate(), 16)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QString("cannot create the lock %1: %2").arg(lockPath, file.errorString());
        return Creation::Failed;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray contents = lockContents();
    const bool written = file.write(contents) == contents.size() && file.flush();
    file.close();
    if (!written) {
        *error = QString("cannot write the lock %1: %2").arg(lockPath, file.errorString());
        file.remove();
        return Creation::Failed;
    }
    // Not QFile::rename: where it cannot rename it copies over whatever is there.
    std::string renameError;
    const int renamed =
        platform::renameIfFree(file.fileName().toStdString(), lockPath.toStdString(), &renameError);
    if (renamed == 1)
        return Creation::Made;
    file.remove();
    if (renamed == 0)
        return Creation::Exists;
    *error = QString("cannot create the lock %1: %2").arg(lockPath, QString::fromStdString(renameError));
    return Creation::Failed;
}

} // namespace

PackageLock::PackageLock(QObject* parent) : QObject(parent) {}

PackageLock::~PackageLock()
{
    release();
}

bool PackageLock::refuse(UpdateFailure::Kind kind, const QString& why, const QString& place)
{
    m_failure = {kind, why, place};
    qDebug().noquote() << why;
    return false;
}

bool PackageLock::lock(const QString& packagePath)
{
    if (holds(packagePath))
        return true;
    m_failure = UpdateFailure();
    if (QDir::cleanPath(QFileInfo(packagePath).absolutePath()) != QDir::cleanPath(privateFolderPath()))
        return refuse(UpdateFailure::Kind::InvalidDescription,
                      QString("the package is not locked outside the private folder: %1").arg(packagePath));
    QString place;
    const QString folderProblem = preparePrivateFolder(&place);
    if (!folderProblem.isEmpty())
        return refuse(
            place.isEmpty() ? UpdateFailure::Kind::Disk : UpdateFailure::Kind::UnsafeFolder,
            QString("the package cannot be locked, the private folder cannot be used: %1").arg(folderProblem),
            place);

    const QString lockPath = packagePath + ".lock";
    // Twice at most: a stale lock is removed once, and whoever makes the new one first holds it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        const Creation made = createLock(lockPath, &error);
        if (made == Creation::Failed)
            return refuse(UpdateFailure::Kind::Disk, error);
        if (made == Creation::Made) {
            m_lockPath = lockPath;
            m_lockedPackage = packagePath;
            // The controller is never deleted; the lock goes when the run ends.
            connect(qApp, &QCoreApplication::aboutToQuit, this, &PackageLock::release, Qt::UniqueConnection);
            return true;
        }
        const QString stale = staleReason(lockPath);
        if (stale.isEmpty()) {
            QFile holder(lockPath);
            holder.open(QIODevice::ReadOnly);
            const QByteArray pid = holder.readLine(64).trimmed();
            return refuse(UpdateFailure::Kind::Busy,
                          QString("another updater holds the package: %1 process %2")
                              .arg(packagePath, QString::fromLatin1(pid)));
        }
        qDebug().noquote() << "stale lock replaced:" << lockPath << stale;
        if (!removeEntry(lockPath))
            return refuse(UpdateFailure::Kind::Disk,
                          QString("cannot remove the stale lock %1 (%2)").arg(lockPath, stale));
    }
    return refuse(UpdateFailure::Kind::Busy,
                  QString("another updater made the lock %1 at the same moment").arg(lockPath));
}

QString PackageLock::staleReason(const QString& lockPath)
{
    const QFileInfo entry(lockPath);
    if (entry.isSymLink())
        return QString("it is a symbolic link");
    if (entry.isDir())
        return QString("it is a folder");
    // Only a file of the user's own that nobody else can write may keep his updates waiting.
    const QString untrusted = untrustedFileReason(lockPath);
    if (!untrusted.isEmpty())
        return untrusted;
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString("it cannot be read: %1").arg(file.errorString());
    const QByteArray contents = file.read(4096);
    if (contents.trimmed().isEmpty())
        return QString("it is empty");
    const QList<QByteArray> lines = contents.split('\n');
    bool isNumber = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || lines.size() < 3)
        return QString("it does not name a process and a machine");
    const QString program = QString::fromUtf8(lines.value(1).trimmed());
    const QString machine = QString::fromUtf8(lines.value(2).trimmed());
    if (machine != QSysInfo::machineHostName())
        return QString("it names another machine: %1").arg(machine);
    const QString running = QString::fromStdString(platform::runningProcessName(pid));
    if (running.isEmpty())
        return QString("process %1 no longer runs, or is not one of this user's").arg(pid);
    if (running != program || running != ownProgramName())
        return QString("process %1 is %2, not an updater").arg(pid).arg(running);
    return QString();
}

void PackageLock::release()
{
    if (m_lockPath.isEmpty())
        return;
    // Only the lock this process made; a stale one removed and made again by another updater is
    // his.
    QFile file(m_lockPath);
    if (file.open(QIODevice::ReadOnly) && file.read(4096) == lockContents()) {
        file.close();
        file.remove();
    }
    m_lockPath.clear();
    m_lockedPackage.clear();
}

bool PackageLock::holds(const QString& packagePath) const
{
    return !m_lockPath.isEmpty() && m_lockedPackage == packagePath;
}
