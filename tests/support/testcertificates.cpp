/*
 * Builds a throw-away authority and a server certificate by running the openssl program three
 * times in the temporary folder. It then offers two ways to act as a client that trusts them: a
 * child process in a mount namespace whose /etc/ssl/certs holds only that authority, or a request
 * from this process with the authority in its TLS configuration. Each step of the constructor
 * stops at the first failure and leaves the reason in m_error, which isValid() reads.
 */
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

#include <unistd.h>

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
    // The && chain stops at the first failing step, whose message run() has already stored. The
    // steps are: the self-signed authority, the server key and request, then that request signed
    // by the authority for two days with the extensions.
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
    // A timeout, a crash or a nonzero exit all count as failure. The first argument names the
    // step, and the merged output goes into the message.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error =
            QString("openssl %1 failed: %2 %3")
                .arg(arguments.first(), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

int TestCertificates::runTrusting(const QString& program, const QStringList& arguments, QString* output) const
{
    // The folder OpenSSL looks certificates up in by subject hash, as /etc/ssl/certs is.
    const QString trustDir = m_dir.filePath("trusted");
    // Rehash creates the subject-hash names that OpenSSL looks certificates up by, so a plain copy
    // alone would not be found.
    QDir().mkpath(trustDir);
    QFile::copy(caFile(), trustDir + "/ca.pem");
    QProcess rehash;
    rehash.start("openssl", {"rehash", trustDir});
    if (!rehash.waitForFinished(30000) || rehash.exitCode() != 0) {
        *output = "openssl rehash failed";
        return -1;
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(trustedMarker, "1");
    child.setProcessEnvironment(environment);
    // Without root, a user namespace gives the right to mount inside it.
    QStringList unshare{geteuid() == 0 ? "-m" : "-Urm",
                        "sh",
                        "-c",
                        "mount --bind \"$1\" /etc/ssl/certs || exit 125; shift; exec \"$@\"",
                        "sh",
                        trustDir,
                        program};
    // The shell bind-mounts the trust folder over /etc/ssl/certs and exits with 125 if it cannot.
    // It then shifts off the folder and execs the program with the remaining arguments, inside the
    // namespace.
    child.start("unshare", unshare + arguments);
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        *output = "the program did not finish in time: " + QString::fromLocal8Bit(child.readAll());
        // After a timeout the child is killed. A program that never started reports -1, and one
        // that ran reports 1.
        return child.error() == QProcess::FailedToStart ? -1 : 1;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    // Exit 125 from the shell's mount, or exit 1 with unshare's own message, means no namespace
    // could be made, and both read as -1.
    if (child.exitCode() == 125 || (child.exitCode() == 1 && output->contains("unshare:")))
        return -1;
    return child.exitCode();
}

int TestCertificates::statusForTrustingClient(const QString& url) const
{
    QNetworkAccessManager trusting;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The authority replaces the default list for this request only. The process's default
    // configuration stays as it was.
    tls.setCaCertificates(QSslCertificate::fromPath(caFile()));
    request.setSslConfiguration(tls);
    const std::unique_ptr<QNetworkReply> reply(trusting.get(request));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    // No finished signal within ten seconds gives 0. A reply without an HTTP status also gives 0,
    // through toInt().
    if (!done.wait(10000))
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
