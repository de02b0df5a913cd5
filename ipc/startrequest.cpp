#include "startrequest.h"

#include <cmath>
#include <limits>

const char* const StartRequest::code = "startDownFile";

namespace {
qint64 readOffset(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0 || number != std::floor(number))
        return 0;
    // Compared as doubles: the largest qint64 is not exactly representable, so stop below it.
    if (number >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(number);
}

// Numbers only: a size given as text or as anything else is not a size.
std::optional<qint64> readSize(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qlonglong number = value.toLongLong();
        if (number < 0 || number > StartRequest::kLargestSize)
            return std::nullopt;
        return number;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(StartRequest::kLargestSize))
            return std::nullopt;
        return qint64(number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number) || number < 0 || number != std::floor(number) ||
            number > double(StartRequest::kLargestSize))
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<StartRequest> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}
} // namespace

std::optional<StartRequest> StartRequest::fromMessage(const QVariantMap& message, QString* why)
{
    const QString address = message.value("downUrl").toString();
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return refuse(why, QString("not an http or https address: %1").arg(address));
    const QString savePath = message.value("savePath").toString();
    if (savePath.isEmpty())
        return refuse(why, "no place to save the package");
    StartRequest request;
    // A fragment names a place inside the fetched document for its reader and is never sent to
    // a server: the worker has no use for it, and without it the address reads back unchanged
    // whatever characters the fragment held.
    request.url = url.adjusted(QUrl::RemoveFragment);
    request.savePath = savePath;
    request.startPos = readOffset(message.value("startPos"));
    if (message.contains("expectedSize")) {
        const QVariant value = message.value("expectedSize");
        request.expectedSize = readSize(value);
        if (!request.expectedSize)
            return refuse(why, QString("not a package size: %1").arg(value.toString()));
    }
    return request;
}

QVariantMap StartRequest::toMessage() const
{
    QVariantMap message{{"code", code},
                        {"downUrl", url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded)},
                        {"savePath", savePath},
                        {"startPos", QVariant::fromValue<quint64>(quint64(qMax<qint64>(startPos, 0)))}};
    if (expectedSize)
        message.insert("expectedSize", QVariant::fromValue<quint64>(quint64(qMax<qint64>(*expectedSize, 0))));
    return message;
}
