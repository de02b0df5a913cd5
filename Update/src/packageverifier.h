#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantHash>

// Decides, after the MD5 has matched, whether a downloaded package may run: its SHA-256 against
// the description's "SHA256", and, when the updater holds a public key, its Ed25519 "Signature"
// over the 32 raw bytes of that digest. The description travels unauthenticated, so with a key
// only the signature makes a package trustworthy.
class PackageVerifier
{
public:
    enum class KeyState
    {
        None,     // no key: "Signature" is ignored
        Valid,    // every package must carry a valid signature
        Malformed // a key was given but cannot be used: every package is refused
    };

    // `base64` is the standard base64 of the 32-byte raw Ed25519 public key; empty means no key.
    // Returns why the key cannot be used, or an empty text.
    QString setPublicKey(const QString& base64);
    // The host's key when it gives one, otherwise the one built into the updater (the build
    // setting UPDATER_PACKAGE_PUBLIC_KEY, empty by default). Returns what setPublicKey() returns.
    QString setHostOrBuiltInKey(const QString& hostKey);
    KeyState keyState() const { return m_state; }

    // Why the package whose SHA-256 is `sha256` (32 raw bytes) must not run, naming the check
    // that failed, or an empty text when it may run.
    QString refusal(const QVariantHash& description, const QByteArray& sha256) const;

    // True when `signature` (64 bytes) is the Ed25519 signature of `message` under `publicKey`
    // (32 raw bytes). Any other length is false.
    static bool verifySignature(const QByteArray& publicKey, const QByteArray& message,
                                const QByteArray& signature);

private:
    KeyState m_state = KeyState::None;
    QByteArray m_key;
};
