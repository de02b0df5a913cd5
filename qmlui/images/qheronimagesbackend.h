#pragma once

#include <QObject>
#include <QString>

// The QML side of the image store: loads a file under an id and hands back the provider URL,
// or forgets the picture of an id.
class QHeronImagesBackend : public QObject
{
    Q_OBJECT

public:
    explicit QHeronImagesBackend(QObject* parent = nullptr);
    ~QHeronImagesBackend() override;

    // A picture already stored under id is reused and fileName is not read.
    Q_INVOKABLE QString load(QString id, QString fileName);
    Q_INVOKABLE void release(QString id);
};
