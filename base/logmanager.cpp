#include "logmanager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
Logger g_logger;
bool g_loggerOpen = false;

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

void logMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    g_logger.writeLine(type, message);
}
} // namespace

bool Logger::open(const QString& filePath, bool flushEachLine)
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
    m_file.setFileName(filePath);
    m_flushEachLine = flushEachLine;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        m_fd = -1;
        return false;
    }
    m_fd = m_file.handle();
    return true;
}

void Logger::close()
{
    QMutexLocker lock(&m_mutex);
    m_fd = -1;
    m_file.close();
}

void Logger::writeLine(QtMsgType type, const QString& text)
{
    const QByteArray line = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toUtf8() + " ["
                            + levelMark(type) + "] " + text.toUtf8() + '\n';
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
        if (n <= 0)
            return;
        data += n;
        size -= n;
    }
}

QString Logger::filePath() const
{
    return m_file.fileName();
}

LogManager::LogManager() = default;

LogManager::~LogManager()
{
    if (m_installed) {
        qInstallMessageHandler(m_previousHandler);
        g_loggerOpen = false;
        g_logger.close();
    }
}

bool LogManager::InitLog(const QString& dir, const QString& fileName, bool flushEachLine)
{
    QDir().mkpath(dir);
    if (!g_logger.open(QDir(dir).filePath(fileName + ".log"), flushEachLine))
        return false;
    g_loggerOpen = true;
    if (!m_installed) {
        m_previousHandler = qInstallMessageHandler(logMessageHandler);
        m_installed = true;
    }
    return true;
}

Logger* loggerInstance()
{
    return g_loggerOpen ? &g_logger : nullptr;
}

NMessageLogger::NMessageLogger(const char* file, int line, const char* function, Logger* logger, int level)
    : m_file(file), m_line(line), m_function(function), m_logger(logger), m_level(level)
{
}

QDebug NMessageLogger::write() const
{
    // The stream is delivered through the debug channel, which the logger writes to the file.
    Q_UNUSED(m_logger)
    Q_UNUSED(m_level)
    return QMessageLogger(m_file, m_line, m_function).debug().noquote();
}
