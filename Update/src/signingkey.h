#pragma once

#include <QByteArray>
#include <QString>

// The publisher's Ed25519 public key as the updater holds it: none, a usable key, or a key that
// was given and cannot be used. A given key never silently turns checking off: an unusable one
// refuses everything it is asked to verify.
class SigningKey
{
public:
    enum class State
    {
        None,     // no key: nothing is signature-checked
        Valid,    // everything must carry a valid signature
        Malformed // a key was given but cannot be used: everything is refused
    };

    SigningKey() = default;

    // `base64` is the standard base64 of the 32-byte encoded Ed25519 point; empty means no key.
    // A key that is not base64, not 32 bytes, not a point of the curve, or one of the points of
    // small order (with which forged signatures verify) is Malformed.
    static SigningKey fromBase64(const QString& base64);
    // A key that the host gave in a form that is not a key at all (a JSON null, array, object,
    // number, ...): Malformed, with `problem` as the reason.
    static SigningKey unusable(const QString& problem);
    // The host's key when it gives one, otherwise the one built into the updater (the build
    // setting UPDATER_PACKAGE_PUBLIC_KEY, empty by default). `hostKeyProblem`, when not empty,
    // says that the host's "publicKey" was present but not a text.
    static SigningKey hostOrBuiltIn(const QString& hostKey, const QString& hostKeyProblem = QString());

    State state() const { return m_state; }
    // Why a Malformed key cannot be used; empty otherwise.
    const QString& problem() const { return m_problem; }
    const QByteArray& bytes() const { return m_key; }

    // True when `signature` (64 bytes) is the Ed25519 signature of `message` under this key.
    // Always false unless the key is Valid.
    bool verify(const QByteArray& message, const QByteArray& signature) const;

    // Why these 32 bytes are no usable Ed25519 public key, or an empty text.
    static QString pointProblem(const QByteArray& key);

private:
    State m_state = State::None;
    QByteArray m_key;
    QString m_problem;
};
