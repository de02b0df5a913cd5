#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The "startDownFile" message: what the updater asks its download worker to fetch, where to save
// it, and from which byte to resume. On the wire: "downUrl" (text), "savePath" (text) and
// "startPos" (an unsigned number).
class StartRequest
{
public:
    static const char* const code;

    QUrl url;
    QString savePath;
    qint64 startPos = 0;

    // Reads the members of a "startDownFile" message, which comes from another process. Gives
    // nothing, with `why` saying what is wrong, when there is nothing the worker can fetch: an
    // address that is not an http or https URL, or no place to save it. A resume offset that is
    // not a whole number of bytes reads as 0, and one beyond what a file can hold as the largest
    // offset (the fetcher then starts from what is on disk).
    static std::optional<StartRequest> fromMessage(const QVariantMap& message, QString* why = nullptr);

    // The message, "code" included. The address goes fully encoded, the form a strict reading
    // gives back unchanged.
    QVariantMap toMessage() const;
};
