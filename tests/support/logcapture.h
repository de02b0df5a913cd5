#pragma once

#include <QString>
#include <QStringList>

// Keeps every debug line of the test process with the moment it was written, so that a case can
// check the program's log lines and trace names and when they came. Lines still go on to the
// test's own output.
class LogCapture
{
public:
    static void install();
    // Milliseconds since install(), the clock of every time this class reports.
    static qint64 now();

    static QStringList lines();
    static bool contains(const QString& fragment);
    // Forgets the lines kept so far.
    static void clear();
    static int count(const QString& fragment);
    // When the first line holding fragment was written, or -1.
    static qint64 firstTime(const QString& fragment);
};
