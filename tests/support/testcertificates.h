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

private:
    bool run(const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
