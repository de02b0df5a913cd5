// The package verification of an updater built with a key of its own (the build setting
// UPDATER_PACKAGE_PUBLIC_KEY holds the public half of the throw-away key below): that key is used
// when the host gives no "publicKey", and the host's key wins when it gives one.
#include "packageverifier.h"
#include "releasekey.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The private half of the key built into this test's verification; made for this test alone.
const QByteArray builtInPrivateKey = "-----BEGIN PRIVATE KEY-----\n"
                                     "MC4CAQAwBQYDK2VwBCIEINvnlkqPogGKhDuqumB5lwKReGR4kMcN8rTum0DCj9au\n"
                                     "-----END PRIVATE KEY-----\n";

} // namespace

class TestBuiltInPackageKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyChoice_data();
    void keyChoice();

private:
    TestEnvironment m_env;
    ReleaseKey m_builtIn;
    const ReleaseKey m_host = ReleaseKey::generate();
};

void TestBuiltInPackageKey::initTestCase()
{
    const QString path = QDir::tempPath() + "/built-in.key";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(builtInPrivateKey), qint64(builtInPrivateKey.size()));
    file.close();
    QString problem;
    m_builtIn = ReleaseKey::load(path, &problem);
    QVERIFY2(m_builtIn.isValid(), qPrintable(problem));
    QVERIFY(m_host.isValid());
    QVERIFY(m_host.publicKeyBase64() != m_builtIn.publicKeyBase64());
}

void TestBuiltInPackageKey::keyChoice_data()
{
    QTest::addColumn<QString>("hostKey");  // "none", "host" or "malformed"
    QTest::addColumn<QString>("signedBy"); // "built-in", "host" or "nobody"
    QTest::addColumn<QString>("refusal");  // empty: the package may run

    const QString mismatch = "signature check failed: the Signature does not match";
    QTest::newRow("no host key, signed with the built-in key") << "none"
                                                               << "built-in"
                                                               << "";
    QTest::newRow("no host key, signed with another key") << "none"
                                                          << "host" << mismatch;
    QTest::newRow("no host key, unsigned") << "none"
                                           << "nobody"
                                           << "signature check failed: the description carries no Signature";
    QTest::newRow("host key wins, signed with it") << "host"
                                                   << "host"
                                                   << "";
    QTest::newRow("host key wins, signed with the built-in key") << "host"
                                                                 << "built-in" << mismatch;
    QTest::newRow("malformed host key, no falling back to the built-in one")
        << "malformed"
        << "built-in"
        << "signature check failed: the public key is malformed";
}

void TestBuiltInPackageKey::keyChoice()
{
    QFETCH(QString, hostKey);
    QFETCH(QString, signedBy);
    QFETCH(QString, refusal);

    const QByteArray digest = QCryptographicHash::hash("the package", QCryptographicHash::Sha256);
    QVariantHash description{{"MD5", "not looked at here"}, {"SHA256", QString::fromLatin1(digest.toHex())}};
    if (signedBy != "nobody") {
        const ReleaseKey& signer = signedBy == "host" ? m_host : m_builtIn;
        description.insert("Signature", QString::fromLatin1(signer.sign(digest).toBase64()));
    }

    PackageVerifier verifier;
    const QString given = hostKey == "host"        ? m_host.publicKeyBase64()
                          : hostKey == "malformed" ? m_host.publicKeyBase64().left(20)
                                                   : QString();
    const QString keyProblem = verifier.setHostOrBuiltInKey(given);
    QCOMPARE(keyProblem.isEmpty(), hostKey != "malformed");
    QCOMPARE(verifier.keyState(), hostKey == "malformed" ? PackageVerifier::KeyState::Malformed
                                                         : PackageVerifier::KeyState::Valid);

    const QString actual = verifier.refusal(description, digest);
    if (refusal.isEmpty())
        QCOMPARE(actual, QString());
    else
        QVERIFY2(actual.startsWith(refusal), qPrintable(actual));
}

QTEST_GUILESS_MAIN(TestBuiltInPackageKey)
#include "tst_builtinpackagekey.moc"
