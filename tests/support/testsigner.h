#pragma once

#include <QByteArray>
#include <QString>

// A fresh Ed25519 key pair made with libcrypto, for signing packages in tests. Independent of
// the updater's own code, so that a fault in its verification cannot hide behind the same fault
// in the signing.
class TestSigner
{
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    bool isValid() const { return m_key != nullptr; }
    // The 32 raw bytes, and their base64 as "publicKey" takes it.
    QByteArray publicKey() const;
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey().toBase64()); }
    // The 64-byte Ed25519 signature of `message`.
    QByteArray sign(const QByteArray& message) const;
    // The base64 "Signature" of the file at `path`: the signature of its SHA-256.
    QString signatureOfFile(const QString& path) const;
    // The file's SHA-256 as 64 lower-case hexadecimal digits.
    static QString sha256OfFile(const QString& path);

private:
    struct evp_pkey_st* m_key = nullptr;
};
