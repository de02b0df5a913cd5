/*
 * Lets QML load a file into the image store under an id and release it by storing a null image.
 * After a release, urlFor is empty again and the next load reads the file.
 */
#include "qheronimagesbackend.h"

#include "imagestore.h"

#include <QImage>

QHeronImagesBackend::QHeronImagesBackend(QObject* parent) : QObject(parent) {}

QHeronImagesBackend::~QHeronImagesBackend() = default;

QString QHeronImagesBackend::load(QString id, QString fileName)
{
    const QString url = imagestore::urlFor(id);
    if (!url.isEmpty())
        return url;
    QImage image;
    if (!image.load(fileName))
        return QString();
    return imagestore::storeImage(id, image);
}

void QHeronImagesBackend::release(QString id)
{
    imagestore::storeImage(id, QImage());
}
