#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The "startDownFile" message: what the updater asks its download worker to fetch, where to save
// it, and from which byte to resume. On the wire: "downUrl" (text), "savePath" (text) and
// "startPos" (an unsigned number), and, only when the updater knows it, "expectedSize" (an
// unsigned number): the package's exact size in bytes, which the worker then holds the server
// to. A worker that does not know the member ignores it, and one that does works as before
// without it.
class StartRequest
{
public:
    static const char* const code;

    QUrl url;
    QString savePath;
    qint64 startPos = 0;
    std::optional<qint64> expectedSize;

    // The largest size the message carries exactly (a JSON number is a double).
    static constexpr qint64 kLargestSize = qint64(1) << 53;

    // Reads the members of a "startDownFile" message, which comes from another process. Gives
    // nothing, with `why` saying what is wrong, when there is nothing the worker can fetch: an
    // address that is not an http or https URL, or no place to save it. A resume offset that is
    // not a whole number of bytes reads as 0, and one beyond what a file can hold as the largest
    // offset (the fetcher then starts from what is on disk). An expected size that is present but
    // not a whole number from 0 to kLargestSize is refused: the check it asks for cannot be made.
    // The address's fragment, which no server ever sees, is dropped.
    static std::optional<StartRequest> fromMessage(const QVariantMap& message, QString* why = nullptr);

    // The message, "code" included. The address goes fully encoded and without its fragment,
    // the form a strict reading gives back unchanged. "expectedSize" goes only when it is set.
    QVariantMap toMessage() const;
};
