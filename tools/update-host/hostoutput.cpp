/*
 * Writes the host's console output: reports to standard output, and host status lines and the
 * updater's raw output to standard error, each flushed at once so lines appear as they happen even
 * when piped.
 */
#include "hostoutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <cstdio>

namespace {
QString now()
{
    return QTime::currentTime().toString("hh:mm:ss.zzz");
}
} // namespace

QString reportLine(const QVariantMap& message)
{
    QVariantMap rest = message;
    // The code is taken out of the copy so it is not repeated in the JSON; a message without one
    // shows "(no code)".
    const QString code = rest.contains("code") ? rest.take("code").toString() : QString("(no code)");
    const QByteArray members =
        QJsonDocument(QJsonObject::fromVariantMap(rest)).toJson(QJsonDocument::Compact);
    return now() + " " + code + " " + QString::fromUtf8(members);
}

void printReport(const QVariantMap& message)
{
    std::fprintf(stdout, "%s\n", reportLine(message).toUtf8().constData());
    std::fflush(stdout);
}

void printStatus(const QString& text)
{
    std::fprintf(stderr, "%s update-host: %s\n", qPrintable(now()), text.toUtf8().constData());
    std::fflush(stderr);
}

void forwardOutput(const QByteArray& data)
{
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stderr);
    std::fflush(stderr);
}
