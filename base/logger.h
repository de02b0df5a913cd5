#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// The process's log file: every line of Qt's debug channel, one per line with its time,
// written through at once so that a crash loses nothing.
class Logger
{
public:
    // False, with `refusal` saying why, when the file cannot be used for the log.
    bool open(const QString& filePath, bool flushEachLine, QString* refusal = nullptr);
    void close();
    void writeLine(QtMsgType type, const QString& text);
    // For the crash handler: writes raw bytes with no allocation and no lock.
    void writeRaw(const char* data, long long size);
    QString filePath() const;

private:
    QMutex m_mutex;
    QFile m_file;
    QString m_path;
    int m_fd = -1;
    bool m_flushEachLine = true;
};
