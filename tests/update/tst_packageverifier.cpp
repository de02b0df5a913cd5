// The package checks after the MD5: "Size" and "SHA256", which a held key makes compulsory, and a
// key that cannot be used refusing every package; the signature primitive with keys and signatures
// made by the publisher's tool (update-release); and the digests taken from one read of the file.
#include "packagefile.h"
#include "packageverifier.h"
#include "releasekey.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

constexpr qint64 packageSize = 4096;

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
    QTest::addColumn<QString>("key");     // empty: no key
    QTest::addColumn<QVariant>("sha256"); // null: no "SHA256" in the description
    QTest::addColumn<QVariant>("size");   // null: no "Size" in the description
    QTest::addColumn<QByteArray>("packageDigest");
    QTest::addColumn<QString>("refusal");    // empty: the package may run
    QTest::addColumn<QString>("keyProblem"); // what setPublicKey reports

    const QByteArray digest = QCryptographicHash::hash("the package", QCryptographicHash::Sha256);
    const QByteArray otherDigest = QCryptographicHash::hash("a swapped package", QCryptographicHash::Sha256);
    const QString key = m_signer.publicKeyBase64();
    const QString hex = QString::fromLatin1(digest.toHex());
    const QVariant none;
    const QVariant size = QVariant(double(packageSize));
    const QString malformed = "signature check failed: the public key is malformed";

    QTest::newRow("key, SHA256 and Size match") << key << QVariant(hex) << size << digest << ""
                                                << "";
    QTest::newRow("SHA256 in upper case") << key << QVariant(hex.toUpper()) << size << digest << ""
                                          << "";
    QTest::newRow("no key, nothing but the MD5") << "" << none << none << digest << ""
                                                 << "";
    QTest::newRow("no key, SHA256 and Size match") << "" << QVariant(hex) << size << digest << ""
                                                   << "";
    QTest::newRow("key, no SHA256") << key << none << size << digest
                                    << "SHA256 check failed: the signed description carries no SHA256"
                                    << "";
    QTest::newRow("key, no Size") << key << QVariant(hex) << none << digest
                                  << "size check failed: the signed description carries no Size"
                                  << "";
    QTest::newRow("a byte more than Size")
        << key << QVariant(hex) << QVariant(double(packageSize - 1)) << digest
        << QString("size check failed: the package is %1 bytes, not %2").arg(packageSize).arg(packageSize - 1)
        << "";
    QTest::newRow("a byte less than Size")
        << "" << QVariant(hex) << QVariant(double(packageSize + 1)) << digest
        << QString("size check failed: the package is %1 bytes, not %2").arg(packageSize).arg(packageSize + 1)
        << "";
    QTest::newRow("Size not a number") << "" << none << QVariant("many") << digest
                                       << "size check failed: the description's Size is not a number of bytes"
                                       << "";
    QTest::newRow("swapped package") << key << QVariant(hex) << size << otherDigest
                                     << "SHA256 check failed: the package's digest is " +
                                            QString::fromLatin1(otherDigest.toHex())
                                     << "";
    QTest::newRow("key 31 bytes") << base64(rawPublicKey(m_signer).left(31)) << QVariant(hex) << size
                                  << digest << malformed << "the public key is 31 bytes long, not 32";
    QTest::newRow("key in bad base64") << key.left(20) + "!" + key.mid(21) << QVariant(hex) << size << digest
                                       << malformed << "the public key is not valid base64";
    QTest::newRow("all-zero key")
        << base64(QByteArray(32, '\0')) << QVariant(hex) << size << digest << malformed
        << "the public key is a point of small order, under which forged signatures "
           "verify";
    QTest::newRow("SHA256 wrong") << "" << QVariant(QString::fromLatin1(otherDigest.toHex())) << none
                                  << digest << "SHA256 check failed: the package's digest is " + hex << "";
    QTest::newRow("SHA256 of 63 digits")
        << key << QVariant(hex.left(63)) << size << digest
        << "SHA256 check failed: the description's SHA256 is not 64 hexadecimal digits"
        << "";
    QTest::newRow("SHA256 not hexadecimal")
        << "" << QVariant(QString(hex).replace(0, 1, "g")) << none << digest
        << "SHA256 check failed: the description's SHA256 is not 64 hexadecimal digits"
        << "";
}

void TestPackageVerifier::verification()
{
    QFETCH(QString, key);
    QFETCH(QVariant, sha256);
    QFETCH(QVariant, size);
    QFETCH(QByteArray, packageDigest);
    QFETCH(QString, refusal);
    QFETCH(QString, keyProblem);

    PackageVerifier verifier;
    QCOMPARE(verifier.setPublicKey(key), keyProblem);
    QVariantHash description{{"MD5", "not looked at here"}};
    if (!sha256.isNull())
        description.insert("SHA256", sha256);
    if (!size.isNull())
        description.insert("Size", size);

    const QString actual = verifier.refusal(description, packageDigest, packageSize);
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
    QCOMPARE(digests.size, size);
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
