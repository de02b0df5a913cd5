/*
 * Writes time-stamped lines, one per message, to a log file that the platform layer opens, and
 * keeps that file's raw descriptor for the crash path. writeLine takes the mutex and skips the
 * line while no file is open. writeRaw works on the descriptor with no lock, so a crash in a
 * thread that holds the mutex can still write.
 */
#include "logger.h"

#include "platform.h"

#include <QDateTime>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
char levelMark(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'C';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}
} // namespace

bool Logger::open(const QString& filePath, bool flushEachLine, QString* refusal)
{
    QMutexLocker lock(&m_mutex);
    // Reopening first closes the old file and clears the descriptor, so writeRaw never writes to a
    // handle that is about to close.
    m_file.close();
    m_fd = -1;
    m_path = filePath;
    m_flushEachLine = flushEachLine;
    // Opened by the platform layer: never through a link, never a FIFO or another's file.
    std::string why;
    const int fd = platform::openLogFile(filePath.toStdString(), &why);
    // AutoCloseHandle hands the descriptor to QFile, so closing m_file also closes it. Unbuffered
    // keeps QFile from holding bytes of its own before they reach the descriptor.
    if (fd < 0 ||
        !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        if (refusal)
            *refusal = fd < 0 ? QString::fromStdString(why) : m_file.errorString();
        return false;
    }
    m_fd = m_file.handle();
    return true;
}

void Logger::close()
{
    QMutexLocker lock(&m_mutex);
    // Cleared before the close, so a crash during close() finds no descriptor to write to.
    m_fd = -1;
    m_file.close();
}

void Logger::writeLine(QtMsgType type, const QString& text)
{
    // The line, such as "… [W] text", is built before the lock is taken, so only the write itself
    // is serialized.
    const QByteArray line = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toUtf8() + " [" +
                            levelMark(type) + "] " + text.toUtf8() + '\n';
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    m_file.write(line);
    if (m_flushEachLine)
        m_file.flush();
}

void Logger::writeRaw(const char* data, long long size)
{
    if (m_fd < 0)
        return;
    while (size > 0) {
#ifdef Q_OS_WIN
        const int n = ::_write(m_fd, data, static_cast<unsigned>(size));
#else
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
#endif
        // A partial write moves past the bytes already written and tries again. An error or a zero
        // count ends the write, because the crash path has no other way to report it.
        if (n <= 0)
            return;
        data += n;
        size -= n;
    }
}

QString Logger::filePath() const
{
    return m_path;
}
