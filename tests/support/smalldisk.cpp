/*
 * Mounts a tmpfs over a fresh temporary folder for the object's life. The constructor leaves
 * m_mounted set only on success and leaves a reason in m_why otherwise; the destructor unmounts
 * only a folder that was mounted.
 */
#include "smalldisk.h"

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>

SmallDisk::SmallDisk(qint64 bytes, Mode mode)
{
#ifdef Q_OS_LINUX
    // The size goes to tmpfs in bytes, and mode=0777 opens the mount's root to every user.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    const unsigned long flags = mode == ReadOnly ? MS_RDONLY : 0;
    if (!m_dir.isValid()) {
        m_why = "no temporary folder to mount on";
    } else if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags,
                       options.constData()) != 0) {
        m_why = QString("mounting a tmpfs was refused: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        m_mounted = true;
    }
#else
    Q_UNUSED(bytes)
    Q_UNUSED(mode)
    m_why = "mounting a tmpfs needs Linux";
#endif
}

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    // Lazily: a worker being killed may still hold a file open for a moment.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
}
