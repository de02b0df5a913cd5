#pragma once

#include "updatefailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantHash>

#include <functional>
#include <memory>

class Download;

// Holds the update description of the last answer, runs the download of the package it names,
// and turns the download's byte counts into a fraction and a remaining-time text.
class VersionUpdate : public QObject
{
    Q_OBJECT
public:
    // Seconds since 1970-01-01 UTC.
    using Clock = std::function<uint()>;

    explicit VersionUpdate(QObject* parent = nullptr);
    ~VersionUpdate() override;

    void download();
    QString getUpdateFilePath();
    void stopDownload();
    // The downloaded package was refused: fetches it afresh from the description's next address
    // and returns true, or returns false when no address is left.
    bool downloadFromNextAddress(const QString& why);
    bool parseServerReply(QByteArray data);

    const QVariantHash& description() const { return m_hash; }
    // The description from a signed reply, which replaces whatever the reply's members said.
    void setDescription(const QVariantHash& description) { m_hash = description; }

    // Tests drive the remaining-time estimate with a clock of their own.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    // The progress as the update description's interface gives it: a completed download is a
    // report of 1.0 with the package's path.
    void updateProgress(QString timeRemaining, double progress, QString installerFile = QString());
    // The same download as three separate events: a fraction below completion, the complete
    // package, and a download that stopped for good (Download::failed).
    void progress(const QString& timeRemaining, double fraction);
    void finished(const QString& path);
    void failed(const UpdateFailure& failure);

public slots:
    void onUpdateProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onFinished();

private:
    QString calculateTimeRemaining(qlonglong bytesReceived, qlonglong bytesTotal);
    double calculateProgress(qlonglong bytesReceived, qlonglong bytesTotal);

    // Made on the first download and reused by every later one, for the rest of the run.
    std::unique_ptr<Download> m_pDownload;
    QVariantHash m_hash;
    uint m_startTime = 0;
    QString m_strFilePath;
    Clock m_clock;
};
