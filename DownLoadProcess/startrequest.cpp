/*
 * Turns the members of a start message into a StartRequest and refuses addresses or save paths
 * that cannot be fetched.
 */
#include "startrequest.h"

#include <cmath>
#include <limits>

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
} // namespace

bool parseStartRequest(const QVariantMap& message, StartRequest* request, QString* why)
{
    const QString address = message.value("downUrl").toString();
    const QUrl url(address, QUrl::TolerantMode);
    // The scheme is compared in lower case, so an address written with "HTTPS" is still taken.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        *why = QString("not an http or https address: %1").arg(address);
        return false;
    }
    const QString savePath = message.value("savePath").toString();
    if (savePath.isEmpty()) {
        *why = "no place to save the package";
        return false;
    }
    request->url = url;
    request->savePath = savePath;
    request->startPos = readOffset(message.value("startPos"));
    return true;
}
