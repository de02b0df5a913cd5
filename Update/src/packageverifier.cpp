/*
 * Turns one held SigningKey into decisions about a downloaded package. Both setters replace the
 * key and return its problem text, which is empty when the key is usable. refusal() compares a
 * package's size and SHA-256 with the description. verifySignature() checks one signature under
 * raw key bytes without touching the held key.
 */
#include "packageverifier.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int digestSize = 32;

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

QString PackageVerifier::refusal(const QVariantHash& description, const QByteArray& sha256, qint64 size) const
{
    // A Malformed key refuses before anything else, even when the description and digest would
    // match.
    if (m_key.state() == SigningKey::State::Malformed)
        return QString("signature check failed: the public key is malformed, so no package is accepted");
    // With a key the description is the publisher's signed payload, which always names both; one
    // without them did not come through the signature check and is not trusted.
    const bool signedDescription = m_key.state() == SigningKey::State::Valid;
    if (signedDescription && !description.contains("SHA256"))
        return QString("SHA256 check failed: the signed description carries no SHA256");
    if (signedDescription && !description.contains("Size"))
        return QString("size check failed: the signed description carries no Size");

    // Without a key, Size and SHA256 are optional, but either one is still enforced when present.
    // For example, a Size of 1024 against a package of 1000 bytes is refused.
    if (description.contains("Size")) {
        bool ok = false;
        const qint64 expected = description.value("Size").toLongLong(&ok);
        if (!ok || expected < 0)
            return QString("size check failed: the description's Size is not a number of bytes");
        if (size != expected)
            return QString("size check failed: the package is %1 bytes, not %2").arg(size).arg(expected);
    }
    // This check runs even when the description names no SHA256, so a failed or empty digest read
    // never lets a package through.
    if (sha256.size() != digestSize)
        return QString("SHA256 check failed: the package's digest could not be taken");
    if (description.contains("SHA256")) {
        const QString expected = description.value("SHA256").toString();
        static const QRegularExpression hex64("^[0-9a-fA-F]{64}$");
        if (!hex64.match(expected).hasMatch())
            return QString("SHA256 check failed: the description's SHA256 is not 64 hexadecimal digits");
        // toHex() always gives lower case, so the expected text is lowered first and upper-case
        // digits in the description still match.
        if (expected.toLower() != QString::fromLatin1(sha256.toHex()))
            return QString("SHA256 check failed: the package's digest is %1")
                .arg(QString::fromLatin1(sha256.toHex()));
    }
    return QString();
}

bool PackageVerifier::verifySignature(const QByteArray& publicKey, const QByteArray& message,
                                      const QByteArray& signature)
{
    // The raw bytes are re-encoded as base64 so that they are judged by the same
    // SigningKey::fromBase64 rules as a configured key.
    return SigningKey::fromBase64(QString::fromLatin1(publicKey.toBase64())).verify(message, signature);
}
