#pragma once

#include <QQuickImageProvider>

// Serves "image://pixbox/<id>/<serial>" from the process-wide image store.
class QHeronImageProvider : public QQuickImageProvider
{
public:
    QHeronImageProvider();
    ~QHeronImageProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
