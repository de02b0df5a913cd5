/*
 * Installs a Qt message handler that records each message with the milliseconds since install() in
 * a process-wide list, then passes it to the handler that was installed before. The state lives in
 * function-local statics. The query methods scan that list in the order the lines were written, so
 * firstTime finds the earliest match.
 */
#include "logcapture.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>

namespace {

QElapsedTimer& captureClock()
{
    static QElapsedTimer timer;
    return timer;
}

QList<QPair<qint64, QString>>& entries()
{
    static QList<QPair<qint64, QString>> list;
    return list;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    entries().append({captureClock().elapsed(), message});
    if (previousHandler())
        previousHandler()(type, context, message);
}

} // namespace

void LogCapture::install()
{
    captureClock().start();
    previousHandler() = qInstallMessageHandler(capture);
}

qint64 LogCapture::now()
{
    return captureClock().elapsed();
}

QStringList LogCapture::lines()
{
    QStringList result;
    for (const auto& entry : entries())
        result << entry.second;
    return result;
}

void LogCapture::clear()
{
    entries().clear();
}

bool LogCapture::contains(const QString& fragment)
{
    return firstTime(fragment) >= 0;
}

int LogCapture::count(const QString& fragment)
{
    int n = 0;
    for (const auto& entry : entries())
        n += entry.second.contains(fragment) ? 1 : 0;
    return n;
}

qint64 LogCapture::firstTime(const QString& fragment)
{
    for (const auto& entry : entries()) {
        if (entry.second.contains(fragment))
            return entry.first;
    }
    return -1;
}
