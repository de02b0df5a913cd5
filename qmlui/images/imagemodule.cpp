/*
 * Publishes the image module to QML, the backend type and the singleton document with its
 * resources made ready first, and adds the shared picture provider to an engine.
 */
#include "imagemodule.h"

#include "qheronimageprovider.h"
#include "qheronimagesbackend.h"
#include "qmluiresources.h"

#include <QQmlEngine>
#include <QUrl>
#include <QtQml>

void registerImageModule()
{
    initQmlUiResources();
    qmlRegisterType<QHeronImagesBackend>("QtHeron.Images.private", 1, 0, "ImagesBackend");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/QtImagesModule/Images.qml")), "QtHeron.Images", 1, 0,
                             "QtImages");
}

void registerImageProvider(QQmlEngine* engine)
{
    static const QString providerId = QStringLiteral("pixbox");
    // Checked first, so repeated calls for one engine leave it with a single provider.
    if (!engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new QHeronImageProvider);
}
