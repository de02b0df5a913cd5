/*
 * Holds one Ed25519 key that libcrypto makes in the constructor and the destructor frees. Every
 * method returns an empty result when the key is missing or a libcrypto call fails. A file is
 * signed by signing the SHA-256 digest of its whole contents.
 */
#include "testsigner.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

TestSigner::TestSigner()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    // If generation fails, m_key stays null, and isValid() reports false.
    if (context && EVP_PKEY_keygen_init(context.get()) == 1)
        EVP_PKEY_keygen(context.get(), &m_key);
}

TestSigner::~TestSigner()
{
    EVP_PKEY_free(m_key);
}

QByteArray TestSigner::publicKey() const
{
    // 32 bytes is the Ed25519 public key size. The call sets length to the bytes written, and the
    // resize trims the array to that.
    QByteArray raw(32, '\0');
    size_t length = static_cast<size_t>(raw.size());
    if (!m_key ||
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        return QByteArray();
    raw.resize(static_cast<int>(length));
    return raw;
}

QByteArray TestSigner::sign(const QByteArray& message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = static_cast<size_t>(signature.size());
    // Ed25519 signs in one pass, so the init call takes no digest. The 64-byte buffer fits an
    // Ed25519 signature.
    if (!m_key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<size_t>(message.size())) != 1)
        return QByteArray();
    signature.resize(static_cast<int>(length));
    return signature;
}

QString TestSigner::signatureOfFile(const QString& path) const
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, not a signature.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    return QString::fromLatin1(sign(digest).toBase64());
}

QString TestSigner::sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}
