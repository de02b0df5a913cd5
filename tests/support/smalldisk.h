#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A folder on a file system of its own: a tmpfs of a given size, or read-only, mounted for the
// life of the object. Mounting needs the privilege to mount; without it the object is not valid
// and why() says what was refused, so that a test can skip with that reason.
class SmallDisk
{
public:
    enum Mode
    {
        Writable,
        ReadOnly
    };

    SmallDisk(qint64 bytes, Mode mode = Writable);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isValid() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
