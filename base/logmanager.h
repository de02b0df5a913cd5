#pragma once

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QString>

// The process's log file: every line of Qt's debug channel, one per line with its time,
// written through at once so that a crash loses nothing.
class Logger
{
public:
    bool open(const QString& filePath, bool flushEachLine);
    void close();
    void writeLine(QtMsgType type, const QString& text);
    // For the crash handler: writes raw bytes with no allocation and no lock.
    void writeRaw(const char* data, long long size);
    QString filePath() const;

private:
    QMutex m_mutex;
    QFile m_file;
    int m_fd = -1;
    bool m_flushEachLine = true;
};

// Sets up the log of a program. While it lives, the debug channel goes into the file.
class LogManager
{
public:
    LogManager();
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Creates dir if missing and starts writing into dir/fileName.log. The third argument
    // writes each line through to the disk as it comes (the updater always asks for it).
    bool InitLog(const QString& dir, const QString& fileName, bool flushEachLine);

private:
    QtMessageHandler m_previousHandler = nullptr;
    bool m_installed = false;
};

// The logger of this process, or null before InitLog.
Logger* loggerInstance();

// A writer into the log that records where it was written from.
class NMessageLogger
{
public:
    NMessageLogger(const char* file, int line, const char* function, Logger* logger, int level);
    QDebug write() const;

private:
    const char* m_file;
    int m_line;
    const char* m_function;
    Logger* m_logger;
    int m_level;
};
