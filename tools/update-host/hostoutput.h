#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The updater's reports go to standard output, one line each: the time, the code and the other
// members as compact JSON, e.g. 12:00:01.234 isUpdateReminder {"value":"true"}. What the host
// itself has to say goes to standard error, so the reports can be read on their own.
QString reportLine(const QVariantMap& message);
void printReport(const QVariantMap& message);
void printStatus(const QString& text);
// Passes the updater's own output through to standard error as it comes.
void forwardOutput(const QByteArray& data);
