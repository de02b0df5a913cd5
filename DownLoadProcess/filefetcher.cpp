#include "filefetcher.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>

#include <limits>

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

// A byte position or length as HTTP writes it: decimal digits only, and no larger than a file
// offset can be. Anything else, a number that would overflow included, is refused.
bool parseBytePosition(const QByteArray& text, qint64* value)
{
    if (text.isEmpty())
        return false;
    qint64 number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        if (number > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

struct ContentRange
{
    bool valid = false;
    qint64 first = -1; // -1 for "bytes */total"
    qint64 last = -1;
    qint64 total = -1; // -1 when the server does not know it ("/*")
};

// "bytes 100-199/1000", "bytes 100-199/*" or "bytes */1000"; a range that ends before it starts
// or past the total is not valid.
ContentRange parseContentRange(const QByteArray& header)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes ") && !text.startsWith("bytes\t"))
        return {};
    const QByteArray rangeText = text.mid(6).trimmed();
    const int slash = rangeText.indexOf('/');
    if (slash < 0)
        return {};
    const QByteArray positions = rangeText.left(slash);
    const QByteArray length = rangeText.mid(slash + 1);
    ContentRange range;
    if (length != "*" && !parseBytePosition(length, &range.total))
        return {};
    if (positions == "*") {
        range.valid = range.total >= 0;
        return range;
    }
    const int dash = positions.indexOf('-');
    if (dash < 0 || !parseBytePosition(positions.left(dash), &range.first) ||
        !parseBytePosition(positions.mid(dash + 1), &range.last))
        return {};
    if (range.last < range.first || (range.total >= 0 && range.last >= range.total))
        return {};
    range.valid = true;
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

void FileFetcher::fetch(const QUrl& url, const QString& savePath, qint64 startPos, qint64 expectedSize)
{
    abort();
    m_url = url;
    m_savePath = savePath;
    m_total = -1;
    m_expectedSize = expectedSize < 0 ? kUnknownSize : expectedSize;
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
    // size, so the file never has a hole. One longer than the package is no prefix of it.
    qint64 resumeAt = qBound<qint64>(0, startPos, m_file.size());
    if (m_expectedSize >= 0 && resumeAt > m_expectedSize)
        resumeAt = 0;
    if (!truncateTo(resumeAt))
        return;
    if (m_expectedSize >= 0 && !hasRoomFor(m_expectedSize))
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
    m_responseEnd = -1;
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
    const QVariant lengthHeader = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 length = lengthHeader.isValid() ? qMax<qint64>(-1, lengthHeader.toLongLong()) : -1;
    if (status == 206) {
        const QByteArray header = m_reply->rawHeader("Content-Range");
        const ContentRange range = parseContentRange(header);
        // Only the range asked for continues the prefix; anything else ends this attempt and
        // leaves the file as it is.
        if (!range.valid || range.first != m_written ||
            (length >= 0 && length != range.last - range.first + 1)) {
            fail(QString("unusable Content-Range \"%1\" (length %2) for a request from byte %3")
                     .arg(QString::fromLatin1(header))
                     .arg(length)
                     .arg(m_written));
            return false;
        }
        qDebug() << "HTTP 206 from byte" << range.first << "to" << range.last << "of" << range.total;
        if (!isExpectedTotal(range.total))
            return false;
        m_responseEnd = range.last + 1;
        if (m_expectedSize >= 0 && m_responseEnd > m_expectedSize) {
            fail(QString("the server sends bytes up to %1 of a package of %2 bytes")
                     .arg(m_responseEnd)
                     .arg(m_expectedSize),
                 PermanentDeleteFile);
            return false;
        }
        // Without a total, the end of this range is taken for the end of the file.
        m_total = range.total >= 0 ? range.total : m_expectedSize >= 0 ? m_expectedSize : m_responseEnd;
    } else if (status == 200) {
        qDebug() << "HTTP 200, length" << length;
        // The server sends the whole package: the file starts over rather than getting a whole
        // body appended to the prefix it already holds.
        if (m_written > 0 && !truncateTo(0))
            return false;
        if (!isExpectedTotal(length))
            return false;
        m_responseEnd = length;
        m_total = length >= 0 ? length : m_expectedSize;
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
    if (m_total >= 0 && !hasRoomFor(m_total))
        return false;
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
    if (!isExpectedTotal(range.total))
        return;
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
    if (!isExpectedTotal(length.toLongLong()))
        return;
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

bool FileFetcher::hasRoomFor(qint64 total)
{
    const qint64 needed = total - m_written;
    if (needed <= 0)
        return true;
    const QString folder = QFileInfo(m_file.fileName()).absolutePath();
    const QStorageInfo storage(folder);
    // A disk that cannot tell its free space is left to the writes to find out.
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0 ||
        storage.bytesAvailable() >= needed)
        return true;
    fail(QString("not enough free space for the package: %1 more bytes needed in %2, %3 bytes free")
             .arg(needed)
             .arg(folder)
             .arg(storage.bytesAvailable()),
         PermanentDeleteFile);
    return false;
}

bool FileFetcher::isExpectedTotal(qint64 total)
{
    if (m_expectedSize < 0 || total < 0 || total == m_expectedSize)
        return true;
    fail(QString("the server announces %1 bytes, the package has %2").arg(total).arg(m_expectedSize),
         PermanentDeleteFile);
    return false;
}

bool FileFetcher::drainReply()
{
    for (;;) {
        const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            return true;
        // Not a byte past the package, nor past what this response said it would send.
        if (m_expectedSize >= 0 && m_written + n > m_expectedSize) {
            fail(QString("the server sends more than the package's %1 bytes").arg(m_expectedSize),
                 PermanentDeleteFile);
            return false;
        }
        if (m_responseEnd >= 0 && m_written + n > m_responseEnd) {
            fail(QString("the server sends more than the %1 bytes it announced")
                     .arg(m_responseEnd - m_responseStart));
            return false;
        }
        const qint64 written = m_file.write(m_buffer.constData(), n);
        if (written != n) {
            // A write the disk could only partly take reports no error of its own.
            const QString why = m_file.error() != QFileDevice::NoError
                                    ? m_file.errorString()
                                    : QString("%1 of %2 bytes written, the file system took no more")
                                          .arg(qMax<qint64>(written, 0))
                                          .arg(n);
            // Whatever stopped the write (a full disk, a quota, a file size limit), the file cannot
            // grow, and left behind it would keep the disk full.
            fail(QString("cannot write %1: %2").arg(m_file.fileName(), why), PermanentDeleteFile);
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
    qDebug() << (kind == Transient ? "failed:" : "failed for good:") << reason;
    if (kind == PermanentDeleteFile) {
        const bool removed = m_file.remove();
        qDebug() << (removed ? "partial file removed:" : "partial file could not be removed:")
                 << m_file.fileName();
        m_written = 0;
    }
    emit failed(reason, kind != Transient);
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
