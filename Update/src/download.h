#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class ProxyServer;

// Has the package fetched by the download worker program and supervises it: a worker that
// stalls, dies or gives up is replaced by one that resumes from the partial file.
class Download : public QObject
{
    Q_OBJECT
public:
    Download(QString url, QString savePath, QObject* parent = nullptr);
    ~Download() override;

    void start();
    void stop();

signals:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void finished();
};
