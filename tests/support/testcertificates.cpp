#include "testcertificates.h"

#include <QFile>
#include <QProcess>

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return;
    }
    QFile extensions(m_dir.filePath("server.cnf"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n") < 0) {
        m_error = "cannot write the certificate extensions";
        return;
    }
    extensions.close();
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    run(QStringList{"req", "-x509"} + ecKey +
        QStringList{"-keyout", m_dir.filePath("ca.key"), "-out", caFile(), "-days", "2", "-subj",
                    "/CN=Updater Test CA"}) &&
        run(QStringList{"req"} + ecKey +
            QStringList{"-keyout", keyFile(), "-out", m_dir.filePath("server.csr"), "-subj",
                        "/CN=127.0.0.1"}) &&
        run({"x509", "-req", "-in", m_dir.filePath("server.csr"), "-CA", caFile(), "-CAkey",
             m_dir.filePath("ca.key"), "-CAcreateserial", "-out", certificateFile(), "-days", "2", "-extfile",
             extensions.fileName()});
}

bool TestCertificates::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error =
            QString("openssl %1 failed: %2 %3")
                .arg(arguments.first(), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}
