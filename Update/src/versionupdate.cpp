/*
 * Keeps the update description taken from the server's reply and runs the download of the package
 * it names through one Download object that is reused for the rest of the run. download() reads
 * "DownloadURL", keeps only the usable "Mirrors", passes on the expected size and starts the
 * clock. The Download's progress, completion and failure come back through onUpdateProgress,
 * onFinished and a lambda that wraps the reason. Each report goes out both as updateProgress and
 * as the matching separate signal. The remaining-time text is an average measured from
 * m_startTime, so every fresh start resets that time.
 */
#include "versionupdate.h"

#include "download.h"
#include "packagefile.h"
#include "privatefolder.h"
#include "scopetrace.h"
#include "startrequest.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

// Seconds as an unsigned 32-bit count: the elapsed time is the difference of two such counts.
VersionUpdate::VersionUpdate(QObject* parent)
    : QObject(parent), m_clock([] { return static_cast<uint>(QDateTime::currentSecsSinceEpoch()); })
{
}

VersionUpdate::~VersionUpdate() = default;

bool VersionUpdate::parseServerReply(QByteArray data)
{
    ScopeTrace trace("VersionUpdate::parseServerReply()");
    m_hash = QJsonDocument::fromJson(data).object().toVariantHash();
    // The reply's members replace the previous description even when no update is needed. Only a
    // "NeedUpdate" that converts to the integer 1 means an update exists.
    return m_hash.contains("NeedUpdate") && m_hash.value("NeedUpdate").toInt() == 1;
}

QString VersionUpdate::getUpdateFilePath()
{
    ScopeTrace trace("VersionUpdate::getUpdateFilePath()");
    // Worked out again from the current description on every call, so the stored path always
    // matches the latest description.
    m_strFilePath = packageFilePath(m_hash);
    return m_strFilePath;
}

void VersionUpdate::download()
{
    ScopeTrace trace("VersionUpdate::download()");
    const QString url = m_hash.value("DownloadURL").toString();
    // A missing or malformed address returns at once: no download starts and no failure signal is
    // emitted.
    if (!QUrl(url, QUrl::TolerantMode).isValid())
        return;

    m_strFilePath = getUpdateFilePath();
    qDebug() << "下载路径-------------------------------------------：" << m_strFilePath;
    // The worker writes into the private folder: made, or checked, before every download. When
    // it cannot be used the worker cannot write either, and the download fails with the log saying
    // why.
    preparePrivateFolder();

    // The connections are made only when the object is created, so each signal reaches its slot
    // once however many downloads follow.
    if (!m_pDownload) {
        m_pDownload = std::make_unique<Download>(url, m_strFilePath);
        connect(m_pDownload.get(), &Download::finished, this, &VersionUpdate::onFinished);
        connect(m_pDownload.get(), &Download::downloadProgress, this, &VersionUpdate::onUpdateProgress);
        connect(m_pDownload.get(), &Download::failed, this,
                [this](const QString& reason) { emit failed(downloadFailure(reason)); });
    }
    // Further addresses of the same package; the digests decide, whichever one served it.
    QStringList mirrors;
    for (const QVariant& mirror : m_hash.value("Mirrors").toList()) {
        const QUrl address(mirror.toString(), QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        // Only text entries that pass strict URL parsing and use http or https are kept. An "ftp:"
        // address or a number is dropped without a message.
        if (mirror.userType() == QMetaType::QString && address.isValid() &&
            (scheme == "http" || scheme == "https"))
            mirrors.append(mirror.toString());
    }
    m_pDownload->setMirrors(mirrors);
    m_pDownload->setExpectedSize(usablePackageSize(m_hash));
    m_pDownload->start();
    // Taken after start(), so the elapsed time counts from the request.
    m_startTime = m_clock();
}

bool VersionUpdate::downloadFromNextAddress(const QString& why)
{
    if (!m_pDownload || !m_pDownload->startFromNextAddress(why))
        return false;
    // A restart from another address starts the time again, so the estimate covers only the bytes
    // of the new attempt.
    m_startTime = m_clock();
    return true;
}

void VersionUpdate::stopDownload()
{
    ScopeTrace trace("VersionUpdate::stopDownload()");
    if (m_pDownload)
        m_pDownload->stop();
}

void VersionUpdate::onUpdateProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    ScopeTrace trace("VersionUpdate::onUpdateProgress()");
    const QString timeRemaining = calculateTimeRemaining(bytesReceived, bytesTotal);
    const double progress = calculateProgress(bytesReceived, bytesTotal);
    emit updateProgress(" " + timeRemaining + " ", progress);
    emit this->progress(" " + timeRemaining + " ", progress);
}

void VersionUpdate::onFinished()
{
    ScopeTrace trace("VersionUpdate::onFinished()");
    emit updateProgress(QString(), 1.0, m_strFilePath);
    emit finished(m_strFilePath);
}

QString VersionUpdate::calculateTimeRemaining(qlonglong bytesReceived, qlonglong bytesTotal)
{
    ScopeTrace trace("VersionUpdate::calculateTimeRemaining()");
    // Unsigned difference of two second counts. Within the first second it is 0, and the text
    // stays empty.
    const uint elapsed = m_clock() - m_startTime;
    if (elapsed == 0)
        return QString();
    // The average over the whole download, resumed bytes included: no sampling window.
    const qint64 speed = bytesReceived / qint64(elapsed);
    if (speed <= 0)
        return QString();
    const double remaining = double((bytesTotal - bytesReceived) / speed);

    // Rounded to the nearest unit: 9,000 s gives 2.5 + 0.5, truncated to 3 hours. 90 s falls in
    // the minute branch and gives 1.5 + 0.5 = 2 minutes. Up to 60 s is shown in seconds.
    if (remaining > 7200) {
        const int n = int(remaining / 3600 + 0.5);
        return tr("about %1 hours").arg(n);
    }
    if (remaining > 60) {
        const int n = int(remaining / 60 + 0.5);
        return n > 1 ? tr("%1 minutes").arg(n) : tr("1 minute");
    }
    const int n = int(remaining + 0.5);
    return n > 1 ? tr("%1 seconds").arg(n) : tr("1 second");
}

double VersionUpdate::calculateProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    ScopeTrace trace("VersionUpdate::calculateProgress()");
    // A total of 0 means the length is unknown, so the fraction reported is 0. Otherwise the
    // fraction is computed in float precision.
    if (bytesTotal == 0)
        return 0.0;
    return double(float(bytesReceived) / float(bytesTotal));
}
