#include "logmanager.h"

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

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

namespace {
// Makes the log folder. One inside the cache folder is checked the whole way as the private
// folder is: a folder another user can change would let him place what he likes at the coming
// log names. Returns why it cannot be used.
QString prepareLogFolder(const QString& dir, QStringList* movedAside)
{
    const QString cache =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    const QString folder = QDir::cleanPath(dir);
    if (cache.isEmpty() || !folder.startsWith(cache + "/")) {
        QDir().mkpath(folder);
        return QString();
    }
    std::string where;
    std::string moved;
    const QString refusal = QString::fromStdString(platform::makeTrustedFolder(
        cache.toStdString(), folder.mid(cache.size() + 1).toStdString(), &where, &moved));
    *movedAside = QString::fromStdString(moved).split('\n', Qt::SkipEmptyParts);
    return refusal;
}
} // namespace

bool LogManager::InitLog(const QString& dir, const QString& fileName, bool flushEachLine)
{
    QStringList movedAside;
    QString refusal = prepareLogFolder(dir, &movedAside);
    if (refusal.isEmpty())
        g_logger.open(QDir(dir).filePath(fileName + ".log"), flushEachLine, &refusal);
    if (!refusal.isEmpty()) {
        // Nothing is written there; the debug channel stays where it was.
        std::fprintf(stderr, "no log file is written: %s\n", refusal.toLocal8Bit().constData());
        return false;
    }
    g_loggerOpen = true;
    if (!m_installed) {
        m_previousHandler = qInstallMessageHandler(logMessageHandler);
        m_installed = true;
    }
    for (const QString& moved : movedAside)
        qDebug().noquote() << "moved out of the way of the log folder:" << moved;
    return true;
}

Logger* loggerInstance()
{
    return g_loggerOpen ? &g_logger : nullptr;
}
