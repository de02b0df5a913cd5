// The package checks after the MD5: "SHA256" and the Ed25519 "Signature" under the updater's
// public key, with keys and signatures made by the publisher's tool (update-release), which shares
// no code with the verification; and the two digests taken from one read of the file.
#include "packagefile.h"
#include "packageverifier.h"
#include "releasekey.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

QByteArray flipBit(QByteArray bytes, int index)
{
    bytes[index] = static_cast<char>(bytes.at(index) ^ 0x01);
    return bytes;
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The 32 raw bytes of the key's public half.
QByteArray rawPublicKey(const ReleaseKey& key)
{
    return QByteArray::fromBase64(key.publicKeyBase64().toLatin1());
}

} // namespace

class TestPackageVerifier : public QObject
{
    Q_OBJECT

private slots:
    void verification_data();
    void verification();
    void signatureOfOtherLengths_data();
    void signatureOfOtherLengths();
    void bothDigestsFromOneRead_data();
    void bothDigestsFromOneRead();
    void digestsOfAMissingFile();

private:
    TestEnvironment m_env;
    const ReleaseKey m_signer = ReleaseKey::generate();
    const ReleaseKey m_otherSigner = ReleaseKey::generate();
};

void TestPackageVerifier::verification_data()
{
    QVERIFY(m_signer.isValid() && m_otherSigner.isValid());
    QTest::addColumn<QString>("key");        // empty: no key
    QTest::addColumn<QVariant>("signature"); // null: no "Signature" in the description
    QTest::addColumn<QVariant>("sha256");    // null: no "SHA256" in the description
    QTest::addColumn<QByteArray>("packageDigest");
    QTest::addColumn<QString>("refusal");    // empty: the package may run
    QTest::addColumn<QString>("keyProblem"); // what setPublicKey reports

    const QByteArray digest = QCryptographicHash::hash("the package", QCryptographicHash::Sha256);
    const QByteArray otherDigest = QCryptographicHash::hash("a swapped package", QCryptographicHash::Sha256);
    const QByteArray signature = m_signer.sign(digest);
    const QString key = m_signer.publicKeyBase64();
    const QString hex = QString::fromLatin1(digest.toHex());
    const QVariant none;
    const QString bad = "signature check failed: the Signature does not match";
    const QString malformed = "signature check failed: the public key is malformed";

    QTest::newRow("valid signature") << key << QVariant(base64(signature)) << QVariant(hex) << digest << ""
                                     << "";
    QTest::newRow("valid signature, no SHA256") << key << QVariant(base64(signature)) << none << digest << ""
                                                << "";
    QTest::newRow("SHA256 in upper case")
        << key << QVariant(base64(signature)) << QVariant(hex.toUpper()) << digest << ""
        << "";
    QTest::newRow("no key, no signature") << "" << none << QVariant(hex) << digest << ""
                                          << "";
    QTest::newRow("no key, signature ignored") << "" << QVariant("not base64 at all!") << none << digest << ""
                                               << "";
    QTest::newRow("one bit flipped in the package")
        << key << QVariant(base64(signature)) << none << flipBit(digest, 7) << bad << "";
    QTest::newRow("one bit flipped in the signature")
        << key << QVariant(base64(flipBit(signature, 40))) << none << digest << bad << "";
    QTest::newRow("one bit flipped in the key") << base64(flipBit(rawPublicKey(m_signer), 3))
                                                << QVariant(base64(signature)) << none << digest << bad << "";
    QTest::newRow("another key") << m_otherSigner.publicKeyBase64() << QVariant(base64(signature)) << none
                                 << digest << bad << "";
    QTest::newRow("swapped package, old signature, matching SHA256")
        << key << QVariant(base64(signature)) << QVariant(QString::fromLatin1(otherDigest.toHex()))
        << otherDigest << bad << "";
    QTest::newRow("key set, no Signature") << key << none << QVariant(hex) << digest
                                           << "signature check failed: the description carries no Signature"
                                           << "";
    QTest::newRow("key set, empty Signature") << key << QVariant("") << none << digest
                                              << "signature check failed: the Signature is not valid base64"
                                              << "";
    QTest::newRow("signature in bad base64")
        << key << QVariant(base64(signature).insert(10, '*')) << none << digest
        << "signature check failed: the Signature is not valid base64"
        << "";
    QTest::newRow("signature 63 bytes") << key << QVariant(base64(signature.left(63))) << none << digest
                                        << "signature check failed: the Signature is 63 bytes long, not 64"
                                        << "";
    QTest::newRow("signature 65 bytes") << key << QVariant(base64(signature + 'x')) << none << digest
                                        << "signature check failed: the Signature is 65 bytes long, not 64"
                                        << "";
    QTest::newRow("key 31 bytes") << base64(rawPublicKey(m_signer).left(31)) << QVariant(base64(signature))
                                  << none << digest << malformed << "the public key is 31 bytes long, not 32";
    QTest::newRow("key 33 bytes") << base64(rawPublicKey(m_signer) + 'k') << QVariant(base64(signature))
                                  << none << digest << malformed << "the public key is 33 bytes long, not 32";
    QTest::newRow("key in bad base64") << key.left(20) + "!" + key.mid(21) << QVariant(base64(signature))
                                       << none << digest << malformed << "the public key is not valid base64";
    QTest::newRow("SHA256 wrong") << "" << none << QVariant(QString::fromLatin1(otherDigest.toHex()))
                                  << digest << "SHA256 check failed: the package's digest is " + hex << "";
    QTest::newRow("SHA256 of 63 digits")
        << key << QVariant(base64(signature)) << QVariant(hex.left(63)) << digest
        << "SHA256 check failed: the description's SHA256 is not 64 hexadecimal digits"
        << "";
    QTest::newRow("SHA256 not hexadecimal")
        << "" << none << QVariant(QString(hex).replace(0, 1, "g")) << digest
        << "SHA256 check failed: the description's SHA256 is not 64 hexadecimal digits"
        << "";
}

void TestPackageVerifier::verification()
{
    QFETCH(QString, key);
    QFETCH(QVariant, signature);
    QFETCH(QVariant, sha256);
    QFETCH(QByteArray, packageDigest);
    QFETCH(QString, refusal);
    QFETCH(QString, keyProblem);

    PackageVerifier verifier;
    QCOMPARE(verifier.setPublicKey(key), keyProblem);
    QVariantHash description{{"MD5", "not looked at here"}};
    if (!signature.isNull())
        description.insert("Signature", signature);
    if (!sha256.isNull())
        description.insert("SHA256", sha256);

    const QString actual = verifier.refusal(description, packageDigest);
    if (refusal.isEmpty())
        QCOMPARE(actual, QString());
    else
        QVERIFY2(actual.startsWith(refusal), qPrintable(actual));
}

void TestPackageVerifier::signatureOfOtherLengths_data()
{
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("signature");
    const QByteArray signature = m_signer.sign("message");
    QTest::newRow("empty key") << QByteArray() << signature;
    QTest::newRow("empty signature") << rawPublicKey(m_signer) << QByteArray();
    QTest::newRow("signature with a byte more") << rawPublicKey(m_signer) << signature + '\0';
    QTest::newRow("key with a byte more") << rawPublicKey(m_signer) + '\0' << signature;
}

void TestPackageVerifier::signatureOfOtherLengths()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, signature);
    QVERIFY(PackageVerifier::verifySignature(rawPublicKey(m_signer), "message", m_signer.sign("message")));
    QVERIFY(!PackageVerifier::verifySignature(publicKey, "message", signature));
}

void TestPackageVerifier::bothDigestsFromOneRead_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one piece") << qint64(1024 * 1024);
    QTest::newRow("one piece and a byte") << qint64(1024 * 1024 + 1);
    QTest::newRow("several pieces") << qint64(5 * 1024 * 1024 + 333);
}

void TestPackageVerifier::bothDigestsFromOneRead()
{
    QFETCH(qint64, size);
    QByteArray content(static_cast<int>(size), '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    const QString path = QDir::tempPath() + "/package.bin";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), size);
    file.close();

    PackageDigests digests;
    QCOMPARE(filePackageDigests(path, &digests), DigestResult::Ok);
    QCOMPARE(digests.md5,
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
    QCOMPARE(digests.sha256, QCryptographicHash::hash(content, QCryptographicHash::Sha256));
}

void TestPackageVerifier::digestsOfAMissingFile()
{
    PackageDigests digests;
    digests.md5 = "left over";
    QCOMPARE(filePackageDigests(QDir::tempPath() + "/no-such-package.bin", &digests),
             DigestResult::OpenFailed);
    QVERIFY(digests.md5.isEmpty());
    QVERIFY(digests.sha256.isEmpty());
    std::atomic_bool cancel{true};
    const QString path = QDir::tempPath() + "/cancelled.bin";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QCOMPARE(filePackageDigests(path, &digests, &cancel), DigestResult::Cancelled);
}

QTEST_GUILESS_MAIN(TestPackageVerifier)
#include "tst_packageverifier.moc"
