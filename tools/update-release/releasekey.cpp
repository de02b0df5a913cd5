/*
 * Wraps an OpenSSL Ed25519 private key in a shared pointer, made by generating one, reading a PEM
 * file or expanding a 32-byte seed. Each factory leaves the pointer null on failure, and isValid
 * reports that. writePrivateKey stores the key as a new owner-only PEM file, and publicKeyBase64
 * exports the raw public half. envelope builds a DSSE JSON object by running sign over the
 * pre-authentication encoding of the payload. Copies of a ReleaseKey share one EVP_PKEY, which is
 * freed when the last copy goes.
 */
#include "releasekey.h"

#include <QJsonArray>

#include <QFile>

#include <openssl/pem.h>

namespace {

// A null pointer from a failed OpenSSL call stays null, so the ReleaseKey that receives it reports
// itself invalid.
std::shared_ptr<EVP_PKEY> own(EVP_PKEY* key)
{
    return key ? std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free) : nullptr;
}

} // namespace

ReleaseKey ReleaseKey::generate()
{
    ReleaseKey key;
    // The context is freed on every return path, including a failed keygen.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // All three calls must return 1; otherwise `made` is never adopted and the returned key is
    // invalid.
    if (context && EVP_PKEY_keygen_init(context.get()) == 1 && EVP_PKEY_keygen(context.get(), &made) == 1)
        key.m_key = own(made);
    return key;
}

ReleaseKey ReleaseKey::load(const QString& path, QString* error)
{
    ReleaseKey key;
    QFile file(path);
    // `error` is written without a null check, so callers must pass a real QString.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QString("cannot read the key %1: %2").arg(path, file.errorString());
        return key;
    }
    const QByteArray pem = file.readAll();
    // The BIO reads straight from pem's buffer; pem is declared first, so it is destroyed after
    // the BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    if (bio)
        key.m_key = own(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A readable PEM holding another key type, such as RSA, is rejected too; reset makes the
    // returned key invalid.
    if (!key.m_key || EVP_PKEY_get_id(key.m_key.get()) != EVP_PKEY_ED25519) {
        key.m_key.reset();
        *error = QString("%1 holds no Ed25519 private key").arg(path);
    }
    return key;
}

ReleaseKey ReleaseKey::fromSeed(const QByteArray& seed)
{
    ReleaseKey key;
    // Any other length, for example 31 or 64 bytes, leaves the key invalid.
    if (seed.size() == 32)
        key.m_key = own(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                     reinterpret_cast<const unsigned char*>(seed.constData()),
                                                     seed.size()));
    return key;
}

QString ReleaseKey::writePrivateKey(const QString& path) const
{
    // The PEM text is built in memory before the file is opened, so an encoding failure leaves no
    // file behind.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!m_key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QString("the key could not be encoded");
    char* data = nullptr;
    // `data` points into the BIO's own buffer and stays valid only while `bio` lives, which is
    // until this method returns.
    const long size = BIO_get_mem_data(bio.get(), &data);

    QFile file(path);
    // NewOnly makes the open fail when `path` already exists.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString("cannot create %1: %2").arg(path, file.errorString());
    // Narrowed before the first byte of the key is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Deleting the empty file lets a retry with NewOnly succeed.
        file.remove();
        return QString("cannot restrict the permissions of %1").arg(path);
    }
    // A short write counts as a failure, and the file is removed so no truncated key remains.
    if (file.write(data, size) != size || !file.flush()) {
        file.remove();
        return QString("cannot write %1: %2").arg(path, file.errorString());
    }
    return QString();
}

QString ReleaseKey::publicKeyBase64() const
{
    // An Ed25519 public key is 32 bytes; `length` goes in as the buffer size and comes back as the
    // bytes written.
    QByteArray raw(32, '\0');
    size_t length = static_cast<size_t>(raw.size());
    if (!m_key ||
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        return QString();
    raw.resize(static_cast<int>(length));
    return QString::fromLatin1(raw.toBase64());
}

QByteArray ReleaseKey::sign(const QByteArray& message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes.
    QByteArray signature(64, '\0');
    size_t length = static_cast<size_t>(signature.size());
    // Ed25519 is signed in one shot with no digest given, so there are no update calls.
    if (!m_key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<size_t>(message.size())) != 1)
        return QByteArray();
    signature.resize(static_cast<int>(length));
    return signature;
}

const char* const ReleaseKey::descriptionType = "application/vnd.updater.description+json";

QByteArray ReleaseKey::preAuthenticationEncoding(const QByteArray& type, const QByteArray& payload)
{
    // "DSSEv1" SP LEN(type) SP type SP LEN(payload) SP payload, lengths in decimal bytes.
    QByteArray bytes = "DSSEv1 ";
    // For example, type "ab" and payload "xyz" give "DSSEv1 2 ab 3 xyz"; the sizes count bytes.
    bytes += QByteArray::number(type.size()) + ' ' + type + ' ';
    bytes += QByteArray::number(payload.size()) + ' ' + payload;
    return bytes;
}

QJsonObject ReleaseKey::envelope(const QByteArray& payload) const
{
    // The signature covers the encoding, not the bare payload, so a verifier must rebuild the same
    // bytes from payloadType and the decoded payload.
    const QByteArray signature = sign(preAuthenticationEncoding(descriptionType, payload));
    // A failed sign returns an empty array, so its size is 0 and an empty object is returned.
    if (signature.size() != 64)
        return QJsonObject();
    return QJsonObject{
        {"payloadType", descriptionType},
        {"payload", QString::fromLatin1(payload.toBase64())},
        {"signatures", QJsonArray{QJsonObject{{"sig", QString::fromLatin1(signature.toBase64())}}}}};
}
