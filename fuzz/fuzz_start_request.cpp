// A "startDownFile" message as the worker receives it: the text is read as a message, its
// members decoded, and the partial file prepared for the resume offset it names.
#include "fuzzquiet.h"
#include "messageformat.h"
#include "startrequest.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString why;
    if (const std::optional<StartRequest> request = StartRequest::fromMessage(jsonTextToMap(text), &why)) {
        const QString scheme = request->url.scheme();
        if (request->startPos < 0 || request->savePath.isEmpty() || (scheme != "http" && scheme != "https"))
            std::abort();
        if (request->expectedSize &&
            (*request->expectedSize < 0 || *request->expectedSize > StartRequest::kLargestSize))
            std::abort();
        // What the worker accepted, the updater can send again unchanged.
        const std::optional<StartRequest> again = StartRequest::fromMessage(request->toMessage());
        if (!again || again->url != request->url || again->savePath != request->savePath ||
            again->startPos != request->startPos || again->expectedSize != request->expectedSize)
            std::abort();
    } else if (why.isEmpty()) {
        std::abort();
    }
    return 0;
}
