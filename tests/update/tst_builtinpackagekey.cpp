// The description check of an updater built with a key of its own (the build setting
// UPDATER_PACKAGE_PUBLIC_KEY holds the public half of the throw-away key below): that key is used
// when the host gives no "publicKey", and the host's key wins when it gives one; a host key that
// cannot be used never falls back to the built-in one.
#include "packageverifier.h"
#include "releasekey.h"
#include "signeddescription.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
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
    QTest::addColumn<QString>("refusal");  // empty: the description holds

    const QString mismatch =
        "description refused: no signature of the envelope verifies under the public key";
    QTest::newRow("no host key, signed with the built-in key") << "none"
                                                               << "built-in"
                                                               << "";
    QTest::newRow("no host key, signed with another key") << "none"
                                                          << "host" << mismatch;
    QTest::newRow("no host key, unsigned") << "none"
                                           << "nobody"
                                           << "description refused: the reply carries no SignedDescription";
    QTest::newRow("host key wins, signed with it") << "host"
                                                   << "host"
                                                   << "";
    QTest::newRow("host key wins, signed with the built-in key") << "host"
                                                                 << "built-in" << mismatch;
    QTest::newRow("malformed host key, no falling back to the built-in one")
        << "malformed"
        << "built-in"
        << "description refused: the public key cannot be used: the public key is not valid base64";
    QTest::newRow("host key of another JSON type, no falling back to the built-in one")
        << "array"
        << "built-in"
        << "description refused: the public key cannot be used: the public key is an array, not a text";
}

void TestBuiltInPackageKey::keyChoice()
{
    QFETCH(QString, hostKey);
    QFETCH(QString, signedBy);
    QFETCH(QString, refusal);

    const QByteArray payload = R"({"ProductId": "2834", "Platform": "win"})";
    QJsonObject reply{{"NeedUpdate", 0}};
    if (signedBy != "nobody") {
        const ReleaseKey& signer = signedBy == "host" ? m_host : m_builtIn;
        reply.insert("SignedDescription", signer.envelope(payload));
    }

    PackageVerifier verifier;
    const QString given = hostKey == "host"        ? m_host.publicKeyBase64()
                          : hostKey == "malformed" ? m_host.publicKeyBase64().left(20) + "!"
                                                   : QString();
    const QString keyProblem = verifier.setHostOrBuiltInKey(
        given, hostKey == "array" ? QString("the public key is an array, not a text") : QString());
    const bool usable = hostKey == "none" || hostKey == "host";
    QCOMPARE(keyProblem.isEmpty(), usable);
    QCOMPARE(verifier.keyState(),
             usable ? PackageVerifier::KeyState::Valid : PackageVerifier::KeyState::Malformed);

    const SignedDescription::Outcome outcome = SignedDescription::check(
        reply, verifier.key(), DescriptionHost{"2834", "win", "1.0.0"}, QDateTime::currentDateTimeUtc());
    QCOMPARE(outcome.refusal ? outcome.refusal->text : QString(), refusal);
}

QTEST_GUILESS_MAIN(TestBuiltInPackageKey)
#include "tst_builtinpackagekey.moc"
