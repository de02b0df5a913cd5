#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <openssl/evp.h>

#include <memory>

// The publisher's Ed25519 key: made once, kept as a PEM file readable by its owner only, and
// used to sign the SHA-256 digest of every package released.
class ReleaseKey
{
public:
    // A new key pair, or an invalid key when libcrypto could not make one.
    static ReleaseKey generate();
    // The key in the PEM file at `path`; invalid, with `error` set, when it cannot be used.
    static ReleaseKey load(const QString& path, QString* error);
    // The key whose 32-byte private seed is `seed`: a fixed key for tests and fuzzing, whose
    // signatures stay the same from run to run. Invalid when `seed` is not 32 bytes.
    static ReleaseKey fromSeed(const QByteArray& seed);

    bool isValid() const { return m_key != nullptr; }
    // Writes the private key to a new file at `path` that only its owner may read. An existing
    // file is never overwritten. Returns why it failed, or an empty text.
    QString writePrivateKey(const QString& path) const;
    // The 32 raw bytes of the public key in standard base64, as the updater's "publicKey" takes it.
    QString publicKeyBase64() const;
    // The 64-byte Ed25519 signature of `message`, empty when signing failed.
    QByteArray sign(const QByteArray& message) const;
    // The DSSE envelope of a description: `payload` (the description's JSON bytes) with one
    // signature over its pre-authentication encoding; empty when signing failed.
    QJsonObject envelope(const QByteArray& payload) const;

    // The payload type of a description, and the bytes a DSSE signature covers.
    static const char* const descriptionType;
    static QByteArray preAuthenticationEncoding(const QByteArray& type, const QByteArray& payload);

private:
    std::shared_ptr<EVP_PKEY> m_key;
};
