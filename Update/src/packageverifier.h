#pragma once

#include "signingkey.h"

#include <QByteArray>
#include <QString>
#include <QVariantHash>

// Decides, after the MD5 has matched, whether a downloaded package may run: its size against the
// description's "Size" and its SHA-256 against "SHA256". With a public key held, the description
// is the publisher's signed one (SignedDescription), so these digests are the publisher's word;
// a key that cannot be used refuses every package.
class PackageVerifier
{
public:
    using KeyState = SigningKey::State;

    // `base64` is the standard base64 of the 32-byte raw Ed25519 public key; empty means no key.
    // Returns why the key cannot be used, or an empty text.
    QString setPublicKey(const QString& base64);
    // The host's key when it gives one, otherwise the one built into the updater (the build
    // setting UPDATER_PACKAGE_PUBLIC_KEY, empty by default). Returns what setPublicKey() returns.
    // `hostKeyProblem`, when not empty, says the host's "publicKey" was present but no text.
    QString setHostOrBuiltInKey(const QString& hostKey, const QString& hostKeyProblem = QString());
    void setKey(const SigningKey& key) { m_key = key; }
    const SigningKey& key() const { return m_key; }
    KeyState keyState() const { return m_key.state(); }

    // Why the package whose SHA-256 is `sha256` (32 raw bytes) and whose length is `size` must
    // not run, naming the check that failed, or an empty text when it may run.
    QString refusal(const QVariantHash& description, const QByteArray& sha256, qint64 size) const;

    // True when `signature` (64 bytes) is the Ed25519 signature of `message` under `publicKey`
    // (32 raw bytes). Any other length, and any key SigningKey refuses, is false.
    static bool verifySignature(const QByteArray& publicKey, const QByteArray& message,
                                const QByteArray& signature);

private:
    SigningKey m_key;
};
