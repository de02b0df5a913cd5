#include "logmanager.h"

#include <QDir>

namespace {
Logger g_logger;
bool g_loggerOpen = false;

void logMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    g_logger.writeLine(type, message);
}
} // namespace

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
