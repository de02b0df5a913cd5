#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// What a "startDownFile" message asks the worker to fetch.
struct StartRequest
{
    QUrl url;
    QString savePath;
    qint64 startPos = 0;
};

// Reads the members of a "startDownFile" message. Returns false, with why saying what is wrong,
// when there is nothing the worker can fetch: an address that is not an http or https URL, or no
// place to save it. A resume offset that is not a whole number of bytes reads as 0, and one
// beyond what a file can hold as the largest offset (the fetcher then starts from what is on disk).
bool parseStartRequest(const QVariantMap& message, StartRequest* request, QString* why);
