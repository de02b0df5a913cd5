#include "packageverifier.h"

#include "buildsettings.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int publicKeySize = 32;
constexpr int signatureSize = 64;
constexpr int digestSize = 32;

// Standard base64 only: a text that is not wholly valid base64 decodes to nothing.
bool decodeBase64(const QString& text, QByteArray* bytes)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        return false;
    *bytes = *decoded;
    return true;
}

} // namespace

QString PackageVerifier::setPublicKey(const QString& base64)
{
    m_key.clear();
    if (base64.isEmpty()) {
        m_state = KeyState::None;
        return QString();
    }
    m_state = KeyState::Malformed;
    QByteArray key;
    if (!decodeBase64(base64, &key))
        return QString("the public key is not valid base64");
    if (key.size() != publicKeySize)
        return QString("the public key is %1 bytes long, not %2").arg(key.size()).arg(publicKeySize);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> parsed(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    if (!parsed)
        return QString("the public key is not an Ed25519 key");
    m_key = key;
    m_state = KeyState::Valid;
    return QString();
}

QString PackageVerifier::setHostOrBuiltInKey(const QString& hostKey)
{
    return setPublicKey(hostKey.isEmpty() ? QString(UPDATER_PACKAGE_PUBLIC_KEY) : hostKey);
}

QString PackageVerifier::refusal(const QVariantHash& description, const QByteArray& sha256) const
{
    if (sha256.size() != digestSize)
        return QString("SHA256 check failed: the package's digest could not be taken");
    if (description.contains("SHA256")) {
        const QString expected = description.value("SHA256").toString();
        static const QRegularExpression hex64("^[0-9a-fA-F]{64}$");
        if (!hex64.match(expected).hasMatch())
            return QString("SHA256 check failed: the description's SHA256 is not 64 hexadecimal digits");
        if (expected.toLower() != QString::fromLatin1(sha256.toHex()))
            return QString("SHA256 check failed: the package's digest is %1")
                .arg(QString::fromLatin1(sha256.toHex()));
    }

    switch (m_state) {
    case KeyState::None:
        return QString();
    case KeyState::Malformed:
        return QString("signature check failed: the public key is malformed, so no package is accepted");
    case KeyState::Valid:
        break;
    }
    if (!description.contains("Signature"))
        return QString("signature check failed: the description carries no Signature");
    QByteArray signature;
    if (!decodeBase64(description.value("Signature").toString(), &signature))
        return QString("signature check failed: the Signature is not valid base64");
    if (signature.size() != signatureSize)
        return QString("signature check failed: the Signature is %1 bytes long, not %2")
            .arg(signature.size())
            .arg(signatureSize);
    if (!verifySignature(m_key, sha256, signature))
        return QString("signature check failed: the Signature does not match the package and the public key");
    return QString();
}

bool PackageVerifier::verifySignature(const QByteArray& publicKey, const QByteArray& message,
                                      const QByteArray& signature)
{
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself, so no digest type is given.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}
