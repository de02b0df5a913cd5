#pragma once

#include <QStringList>
#include <QTemporaryDir>

// A throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made with the openssl program when the test starts. Nothing on the machine trusts
// that authority, so a client that verifies certificates refuses the server unless the test
// gives it the authority by itself.
class TestCertificates
{
public:
    TestCertificates();

    // False, with `error()` saying why, when openssl could not make the files.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString caFile() const { return m_dir.filePath("ca.pem"); }
    QString certificateFile() const { return m_dir.filePath("server.pem"); }
    QString keyFile() const { return m_dir.filePath("server.key"); }
    // The reference server's options for serving https with this certificate.
    QStringList serverOptions() const { return {"--tls-cert", certificateFile(), "--tls-key", keyFile()}; }

    // Qt 5.15 takes the certificate authorities it trusts from fixed system folders on Linux and
    // ignores OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR, and the product has, on purpose, no way
    // to add one. So a test that needs a trusted server runs `program` in a private mount
    // namespace (unshare) where /etc/ssl/certs holds this authority alone; the machine's own store
    // is never touched, and the program's children (the download worker) see the same. The
    // environment variable `trustedMarker` is set there. Returns the exit code, or -1 with
    // `output` saying why when no namespace could be made.
    int runTrusting(const QString& program, const QStringList& arguments, QString* output) const;
    static constexpr const char* trustedMarker = "UPDATER_TEST_TRUSTS_CA";

    // The HTTP status that `url` answers to a client of this process that trusts the authority,
    // or 0 when no answer came within ten seconds. A test that saw a client refuse the server
    // asks this to show that the server itself was up and serving.
    int statusForTrustingClient(const QString& url) const;

private:
    bool run(const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
