#pragma once

#include "logger.h"

#include <QString>
#include <QtGlobal>

// Sets up the log of a program. While it lives, the debug channel goes into the file. Every log
// line of ours is written with qDebug(), so no other writer into the log is needed.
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
