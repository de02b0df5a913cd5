/*
 * Holds pictures by id in one process-wide hash under a read-write lock and builds their provider
 * URLs. A write raises an id's serial whenever its picture changes, so the URL changes and Qt
 * Quick fetches the picture afresh. Readers take the shared lock, and requestImage strips the
 * serial suffix to find the id.
 */
#include "imagestore.h"

#include <QHash>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

Q_LOGGING_CATEGORY(lcHeronImages, "QtHeron.Images")

namespace {

struct Entry
{
    int serial = 0;
    QImage image;
};

QHash<QString, Entry>& store()
{
    static QHash<QString, Entry> imageStore;
    return imageStore;
}

QReadWriteLock& storeLock()
{
    static QReadWriteLock lock;
    return lock;
}

QString urlOf(const QString& id, int serial)
{
    return QStringLiteral("image://pixbox/") + id + QLatin1Char('/') + QString::number(serial);
}

} // namespace

namespace imagestore {

QString urlFor(const QString& id)
{
    QReadLocker locker(&storeLock());
    const auto it = store().constFind(id);
    if (it == store().cend() || it->image.isNull())
        return QString();
    return urlOf(id, it->serial);
}

QString storeImage(const QString& id, const QImage& image)
{
    QWriteLocker locker(&storeLock());
    if (id.startsWith(QLatin1Char('/'))) {
        qCWarning(lcHeronImages) << "Unexpected prefix '/' in" << id;
        return QString();
    }
    if (id.endsWith(QLatin1Char('/'))) {
        qCWarning(lcHeronImages) << "Unexpected suffix '/' in" << id;
        return QString();
    }
    Entry& entry = store()[id];
    if (image != entry.image) {
        entry.image = image;
        ++entry.serial;
    }
    return urlOf(id, entry.serial);
}

QImage requestImage(const QString& requestId, QSize* size, const QSize& requestedSize)
{
    QReadLocker locker(&storeLock());
    // Splits at the last "/", so "a/b/3" looks up "a/b"; text with no "/" is used whole.
    const int cut = requestId.lastIndexOf(QLatin1Char('/'));
    const QString id = cut < 0 ? requestId : requestId.left(cut);
    const auto it = store().constFind(id);
    if (it == store().cend() || it->image.isNull())
        return QImage();
    if (size)
        *size = it->image.size();
    if (requestedSize.isValid() && requestedSize != it->image.size())
        return it->image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return it->image;
}

} // namespace imagestore
