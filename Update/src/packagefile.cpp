#include "packagefile.h"

#include "privatefolder.h"
#include "startrequest.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

QString packageFileName(const QVariantHash& description)
{
    const QString name = description.value("LanchApplication").toString().remove(".exe");
    return name + description.value("Version").toString() + ".exe";
}

std::optional<qint64> usablePackageSize(const QVariantHash& description)
{
    const QVariant size = description.value("Size");
    const int type = size.userType();
    if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int &&
        type != QMetaType::ULongLong && type != QMetaType::UInt)
        return std::nullopt;
    const double bytes = size.toDouble();
    if (!(bytes >= 0) || bytes > double(StartRequest::kLargestSize) || bytes != double(qint64(bytes)))
        return std::nullopt;
    return qint64(bytes);
}

QString packageFilePath(const QVariantHash& description)
{
    return privateFolderPath() + "/" + packageFileName(description);
}

namespace {
constexpr int maxPackageNameBytes = 200;
}

QString unsafePackageNameReason(const QString& fileName)
{
    if (fileName.contains('/') || fileName.contains('\\'))
        return QString("the name holds a path separator");
    if (fileName.contains(".."))
        return QString("the name holds \"..\"");
    // "C:" is a drive prefix on Windows; a colon elsewhere would name an alternate data stream.
    if (fileName.contains(':'))
        return QString("the name holds a drive prefix");
    if (fileName.contains(QChar(0)))
        return QString("the name holds a NUL character");
    // Its lock is written under this name and some 30 characters more; file systems take 255
    // bytes.
    if (fileName.toUtf8().size() > maxPackageNameBytes)
        return QString("the name is longer than %1 bytes").arg(maxPackageNameBytes);
    return QString();
}

namespace {

constexpr qint64 pieceSize = 1024 * 1024;
// MD5 and SHA-256 both work on 64-byte blocks. Fed one block each in turn, the two digests'
// instructions sit close enough together for the processor to run them side by side, so the
// pair costs little more than MD5 alone; fed a whole piece each, they would run one after the
// other.
constexpr qint64 blockSize = 64;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext newDigest(const EVP_MD* type)
{
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (context && EVP_DigestInit_ex(context.get(), type, nullptr) != 1)
        context.reset();
    return context;
}

QByteArray finalDigest(EVP_MD_CTX* context)
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, bytes, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
}

} // namespace

DigestResult filePackageDigests(const QString& path, PackageDigests* digests, const std::atomic_bool* cancel)
{
    *digests = PackageDigests();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DigestResult::OpenFailed;
    if (!untrustedFileReason(path).isEmpty())
        return DigestResult::Untrusted;

    DigestContext md5 = newDigest(EVP_md5());
    DigestContext sha256 = newDigest(EVP_sha256());
    if (!md5 || !sha256)
        return DigestResult::ReadFailed;
    const std::unique_ptr<char[]> piece(new char[pieceSize]);
    qint64 size = 0;
    for (;;) {
        if (cancel && cancel->load())
            return DigestResult::Cancelled;
        const qint64 n = file.read(piece.get(), pieceSize);
        if (n < 0)
            return DigestResult::ReadFailed;
        if (n == 0)
            break;
        size += n;
        for (qint64 at = 0; at < n; at += blockSize) {
            const size_t length = static_cast<size_t>(qMin(blockSize, n - at));
            if (EVP_DigestUpdate(md5.get(), piece.get() + at, length) != 1 ||
                EVP_DigestUpdate(sha256.get(), piece.get() + at, length) != 1)
                return DigestResult::ReadFailed;
        }
    }
    const QByteArray md5Bytes = finalDigest(md5.get());
    const QByteArray sha256Bytes = finalDigest(sha256.get());
    if (md5Bytes.size() != 16 || sha256Bytes.size() != 32)
        return DigestResult::ReadFailed;
    digests->md5 = QString::fromLatin1(md5Bytes.toHex());
    digests->sha256 = sha256Bytes;
    digests->size = size;
    return DigestResult::Ok;
}
