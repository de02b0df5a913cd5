/*
 * Hands each image request from Qt Quick straight to the image store, which does the lookup,
 * locking and scaling.
 */
#include "qheronimageprovider.h"

#include "imagestore.h"

QHeronImageProvider::QHeronImageProvider() : QQuickImageProvider(QQmlImageProviderBase::Image) {}

QHeronImageProvider::~QHeronImageProvider() = default;

QImage QHeronImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    return imagestore::requestImage(id, size, requestedSize);
}
