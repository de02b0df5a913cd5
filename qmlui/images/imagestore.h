#pragma once

#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcHeronImages)

// The process-wide picture store behind the "pixbox" image provider, shared by every QML
// engine. The provider reads it on Qt Quick's image-loading threads while QML code loads and
// releases pictures on the GUI thread, so every access goes through one read-write lock.
namespace imagestore {

// "image://pixbox/<id>/<serial>" for a stored picture, else the empty string.
QString urlFor(const QString& id);
// Stores image under id (a null image empties the entry) and returns its URL, or the empty
// string for an id with a leading or trailing "/".
QString storeImage(const QString& id, const QImage& image);
// The picture of requestId ("<id>/<serial>"), scaled to requestedSize when that is valid and
// different; size receives the stored size.
QImage requestImage(const QString& requestId, QSize* size, const QSize& requestedSize);

} // namespace imagestore
