#include "packageverifier.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace {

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
    setKey(SigningKey::fromBase64(base64));
    return m_key.problem();
}

QString PackageVerifier::setHostOrBuiltInKey(const QString& hostKey, const QString& hostKeyProblem)
{
    setKey(SigningKey::hostOrBuiltIn(hostKey, hostKeyProblem));
    return m_key.problem();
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

    switch (m_key.state()) {
    case SigningKey::State::None:
        return QString();
    case SigningKey::State::Malformed:
        return QString("signature check failed: the public key is malformed, so no package is accepted");
    case SigningKey::State::Valid:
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
    if (!m_key.verify(sha256, signature))
        return QString("signature check failed: the Signature does not match the package and the public key");
    return QString();
}

bool PackageVerifier::verifySignature(const QByteArray& publicKey, const QByteArray& message,
                                      const QByteArray& signature)
{
    return SigningKey::fromBase64(QString::fromLatin1(publicKey.toBase64())).verify(message, signature);
}
