#include "filefetcher.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {
// One read from the reply; large enough that a fast transfer costs few system calls.
constexpr int kChunkSize = 1024 * 1024;

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The bytes on disk must be the package's own bytes for ranges to add up, so no transfer
    // compression (asking for it ourselves also stops Qt from adding gzip on its own).
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// A 4xx answer other than 416 (which the fetcher handles) says the request itself is wrong:
// asking again brings the same answer.
// A certificate that is not trusted, or a redirect from https down to http, stays so however
// often the download is tried again.
bool cannotBeMendedByRetrying(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::SslHandshakeFailedError || error == QNetworkReply::InsecureRedirectError;
}

bool isClientError(int status)
{
    return status >= 400 && status < 500 && status != 416;
}

struct ContentRange
{
    bool valid = false;
    qint64 first = -1;
    qint64 total = -1; // -1 when the server does not know it ("/*")
};

// "bytes 100-199/1000", "bytes 100-199/*" or "bytes */1000"
ContentRange parseContentRange(const QByteArray& header)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(?:(\\d+)-(\\d+)|\\*)/(\\d+|\\*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.trimmed()));
    ContentRange range;
    if (!match.hasMatch())
        return range;
    range.valid = true;
    if (!match.captured(1).isEmpty())
        range.first = match.captured(1).toLongLong();
    if (match.captured(3) != "*")
        range.total = match.captured(3).toLongLong();
    return range;
}
} // namespace

FileFetcher::FileFetcher(QObject* parent) : QObject(parent), m_buffer(kChunkSize, Qt::Uninitialized)
{
    m_trailingReport.setSingleShot(true);
    m_trailingReport.setTimerType(Qt::PreciseTimer);
    connect(&m_trailingReport, &QTimer::timeout, this, [this] {
        if (m_reply)
            reportProgress(true);
    });
}

FileFetcher::~FileFetcher()
{
    releaseReply();
}

void FileFetcher::fetch(const QUrl& url, const QString& savePath, qint64 startPos)
{
    abort();
    m_url = url;
    m_savePath = savePath;
    m_total = -1;
    m_startedOver = false;
    m_file.setFileName(partialPath(savePath));
    // Unbuffered: what has been read is on disk at once, so a worker that is killed leaves a
    // partial file whose size is exactly what it received.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        fail(QString("cannot open %1: %2").arg(m_file.fileName(), m_file.errorString()), Permanent);
        return;
    }
    // The updater runs only a package that nobody else can write, whatever the user's umask.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Anything beyond the resume point is dropped; a file shorter than it resumes from its own
    // size, so the file never has a hole.
    if (!truncateTo(qBound<qint64>(0, startPos, m_file.size())))
        return;
    sendGet();
}

void FileFetcher::abort()
{
    releaseReply();
    m_trailingReport.stop();
    m_file.close();
}

void FileFetcher::sendGet()
{
    QNetworkRequest request = makeRequest(m_url);
    if (m_written > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_written) + "-");
    m_responseAccepted = false;
    m_progressClock.invalidate();
    qDebug() << "GET" << m_url.toString() << "from byte" << m_written;
    m_reply = m_manager.get(request);
    // Bounds what the network layer holds for us; the socket is read no faster than we write.
    m_reply->setReadBufferSize(kReadBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FileFetcher::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileFetcher::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FileFetcher::onGetFinished);
}

void FileFetcher::sendHead()
{
    qDebug() << "HEAD" << m_url.toString();
    m_reply = m_manager.head(makeRequest(m_url));
    connect(m_reply, &QNetworkReply::finished, this, &FileFetcher::onHeadFinished);
}

void FileFetcher::onMetaDataChanged()
{
    if (!m_responseAccepted)
        return;
    // The network layer repeats a request on its own after some connection losses. Bytes of a
    // repeated response would land after those of the first one, so the fetch ends here and the
    // next attempt resumes from the file.
    if (m_written > m_responseStart) {
        fail(QString("response started over after byte %1").arg(m_written));
        return;
    }
    m_responseAccepted = false;
}

void FileFetcher::onReadyRead()
{
    if (!m_responseAccepted && !acceptResponse())
        return;
    if (!drainReply())
        return;
    reportProgress(false);
}

void FileFetcher::onGetFinished()
{
    if (!m_responseAccepted && !acceptResponse())
        return;
    if (!drainReply())
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(QString("transfer broken at byte %1: %2").arg(m_written).arg(m_reply->errorString()));
        return;
    }
    if (m_total >= 0 && m_written != m_total) {
        fail(QString("transfer ended at byte %1 of %2").arg(m_written).arg(m_total));
        return;
    }
    complete();
}

bool FileFetcher::acceptResponse()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        const ContentRange range = parseContentRange(m_reply->rawHeader("Content-Range"));
        if (!range.valid || range.first < 0 || range.first > m_written) {
            fail(QString("unusable Content-Range \"%1\" for a request from byte %2")
                     .arg(QString::fromLatin1(m_reply->rawHeader("Content-Range")))
                     .arg(m_written));
            return false;
        }
        qDebug() << "HTTP 206 from byte" << range.first << "of" << range.total;
        // A range that starts earlier than asked still continues a prefix.
        if (range.first < m_written && !truncateTo(range.first))
            return false;
        m_total = range.total;
        if (m_total < 0 && m_reply->header(QNetworkRequest::ContentLengthHeader).isValid())
            m_total = range.first + m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    } else if (status == 200) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        qDebug() << "HTTP 200, length" << (length.isValid() ? length.toLongLong() : -1);
        // The server sends the whole package: the file starts over rather than getting a whole
        // body appended to the prefix it already holds.
        if (m_written > 0 && !truncateTo(0))
            return false;
        m_total = length.isValid() ? length.toLongLong() : -1;
    } else if (status == 416) {
        onRangeNotSatisfiable();
        return false;
    } else {
        fail(status ? QString("HTTP %1 %2")
                          .arg(status)
                          .arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                    : m_reply->errorString(),
             isClientError(status) || cannotBeMendedByRetrying(m_reply->error()) ? Permanent : Transient);
        return false;
    }
    m_responseAccepted = true;
    m_responseStart = m_written;
    return true;
}

void FileFetcher::onRangeNotSatisfiable()
{
    const ContentRange range = parseContentRange(m_reply->rawHeader("Content-Range"));
    qDebug() << "HTTP 416 at byte" << m_written << "of" << range.total;
    releaseReply();
    if (!range.valid || range.total < 0) {
        sendHead();
        return;
    }
    if (range.total == m_written) {
        m_total = range.total;
        complete();
    } else if (startOver()) {
        sendGet();
    }
}

void FileFetcher::onHeadFinished()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (status != 200 || !length.isValid()) {
        fail(status ? QString("HEAD answered HTTP %1 without a length").arg(status) : m_reply->errorString(),
             isClientError(status) ? Permanent : Transient);
        return;
    }
    releaseReply();
    qDebug() << "HEAD length" << length.toLongLong();
    if (length.toLongLong() == m_written) {
        m_total = m_written;
        complete();
    } else if (startOver()) {
        sendGet();
    }
}

bool FileFetcher::startOver()
{
    // One fresh start per fetch: a server that refuses the range from 0 as well is broken.
    if (m_startedOver) {
        fail(QString("range from byte %1 refused again").arg(m_written));
        return false;
    }
    m_startedOver = true;
    qDebug() << "partial file does not match the package, starting over";
    return truncateTo(0);
}

bool FileFetcher::truncateTo(qint64 size)
{
    // A file already that long is left alone. Any cut to zero bytes, even of an empty file, tells
    // ext4 that the file is being rewritten, and it then writes all of it out in close(): every
    // fresh download would end waiting for the whole package to go to disk.
    const bool cut = m_file.size() != size;
    if ((cut && !m_file.resize(size)) || !m_file.seek(size)) {
        fail(QString("cannot cut %1 to %2 bytes: %3")
                 .arg(m_file.fileName())
                 .arg(size)
                 .arg(m_file.errorString()),
             Permanent);
        return false;
    }
    m_written = size;
    return true;
}

bool FileFetcher::drainReply()
{
    for (;;) {
        const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            return true;
        const qint64 written = m_file.write(m_buffer.constData(), n);
        if (written != n) {
            // A write the disk could only partly take reports no error of its own.
            const QString why = m_file.error() != QFileDevice::NoError
                                    ? m_file.errorString()
                                    : QString("%1 of %2 bytes written, the file system took no more")
                                          .arg(qMax<qint64>(written, 0))
                                          .arg(n);
            fail(QString("cannot write %1: %2").arg(m_file.fileName(), why), Permanent);
            return false;
        }
        m_written += n;
    }
}

void FileFetcher::complete()
{
    releaseReply();
    if (m_total < 0)
        m_total = m_written;
    m_file.flush();
    m_file.close();
    const QString partial = m_file.fileName();
    if (QFile::exists(m_savePath) && !QFile::remove(m_savePath)) {
        fail(QString("cannot replace %1").arg(m_savePath), Permanent);
        return;
    }
    if (!QFile::rename(partial, m_savePath)) {
        fail(QString("cannot rename %1 to %2").arg(partial, m_savePath), Permanent);
        return;
    }
    qDebug() << "complete:" << m_written << "bytes in" << m_savePath;
    reportProgress(true);
    emit finished();
}

void FileFetcher::fail(const QString& reason, Failure kind)
{
    releaseReply();
    m_trailingReport.stop();
    m_file.close();
    qDebug() << (kind == Permanent ? "failed for good:" : "failed:") << reason;
    emit failed(reason, kind == Permanent);
}

void FileFetcher::releaseReply()
{
    if (!m_reply)
        return;
    // Cut first: abort() emits finished() at once, which must not reach our handlers.
    disconnect(m_reply, nullptr, this, nullptr);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void FileFetcher::reportProgress(bool force)
{
    if (!force && m_progressClock.isValid() && m_progressClock.elapsed() < kProgressIntervalMs) {
        // The bytes held back now are reported once the interval is over, even if no more come:
        // the last report of a burst must show what is on disk.
        if (!m_trailingReport.isActive())
            m_trailingReport.start(int(kProgressIntervalMs - m_progressClock.elapsed()));
        return;
    }
    m_trailingReport.stop();
    m_progressClock.start();
    emit progress(m_written, m_total < 0 ? 0 : m_total);
}
