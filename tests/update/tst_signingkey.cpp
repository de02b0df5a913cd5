// Key mistakes that would turn checking off, and keys under which forgeries verify: every
// "publicKey" that is present and not a usable Ed25519 key refuses everything.
#include "messageformat.h"
#include "releasekey.h"
#include "setupdatemessage.h"
#include "signingkey.h"
#include "testenv.h"

#include <QtTest>

#include <openssl/evp.h>

#include <memory>

namespace {

QByteArray hex(const char* text)
{
    // Test keys and points written as hex text.
    return QByteArray::fromHex(text);
}

QByteArray filled(char first, char middle, char last)
{
    // Ed25519 encodes a point as y in 32 little-endian bytes, with the top bit of the last byte
    // holding the sign of x. So `first` is y's lowest byte, `middle` fills the rest, and `last`
    // carries y's top bits and the sign.
    QByteArray bytes(32, middle);
    bytes[0] = first;
    bytes[31] = last;
    return bytes;
}

// The key choice exactly as the updater makes it from a "setUpdate" message in JSON text.
SigningKey keyFromMessage(const QString& publicKeyJson)
{
    // The key is put into the JSON text raw, so any JSON type can stand as the "publicKey" member.
    const QVariantMap message =
        jsonTextToMap(QString("{\"code\": \"setUpdate\", \"publicKey\": %1}").arg(publicKeyJson));
    const std::optional<SetUpdateMessage> parameters = SetUpdateMessage::fromMessage(message);
    // A message that does not parse yields an unusable key with its own problem, so the row fails
    // its comparisons instead of stopping the test.
    if (!parameters)
        return SigningKey::unusable("the test message did not parse");
    // A missing or non-text key gives an empty text here, together with the problem the message
    // parser recorded; hostOrBuiltIn decides between the host's key and the built-in one.
    return SigningKey::hostOrBuiltIn(parameters->publicKey.value_or(QString()), parameters->publicKeyProblem);
}

// libcrypto's own verdict, without the updater's key checks.
bool rawVerify(const QByteArray& key, const QByteArray& message, const QByteArray& signature)
{
    // The unique_ptr frees the key on every return; for a key that is not 32 bytes,
    // EVP_PKEY_new_raw_public_key returns null.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null, and the message is
    // verified in one EVP_DigestVerify call.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only a result of 1 counts; 0 and negative errors both count as false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

// R the neutral element, S = 0: valid for every message under the neutral element as the key.
QByteArray smallOrderForgery()
{
    // With the key A and R both the neutral element, and S = 0, the verification equation [S]B = R
    // + [k]A holds as neutral = neutral + neutral for every hash k, whatever the message.
    return filled(0x01, 0x00, 0x00) + QByteArray(32, '\0');
}

} // namespace

class TestSigningKey : public QObject
{
    Q_OBJECT

private slots:
    void hostKeyOfEveryJsonType_data();
    void hostKeyOfEveryJsonType();
    void encodings_data();
    void encodings();
    void smallOrderForgeryDoesNotVerify_data();
    void smallOrderForgeryDoesNotVerify();

private:
    TestEnvironment m_env;
    const ReleaseKey m_publisher = ReleaseKey::generate();
};

void TestSigningKey::hostKeyOfEveryJsonType_data()
{
    QVERIFY(m_publisher.isValid());
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("problem");

    // The states are kept as ints, so the State enum needs no registration as a test column type.
    const int none = int(SigningKey::State::None);
    const int valid = int(SigningKey::State::Valid);
    const int malformed = int(SigningKey::State::Malformed);
    QTest::newRow("a valid key") << QString("\"%1\"").arg(m_publisher.publicKeyBase64()) << valid << "";
    // Documented: an empty text is no key of the host's, so the built-in one (none here) holds.
    QTest::newRow("empty text") << "\"\"" << none << "";
    // null is refused, not treated like a missing key, which the empty text in the row above is.
    QTest::newRow("null") << "null" << malformed << "the public key is null, not a text";
    QTest::newRow("array") << "[]" << malformed << "the public key is an array, not a text";
    // A valid key wrapped in an array is not unwrapped.
    QTest::newRow("array holding a valid key") << QString("[\"%1\"]").arg(m_publisher.publicKeyBase64())
                                               << malformed << "the public key is an array, not a text";
    QTest::newRow("object") << "{}" << malformed << "the public key is an object, not a text";
    QTest::newRow("number") << "1234" << malformed << "the public key is a number, not a text";
    QTest::newRow("boolean") << "true" << malformed << "the public key is a boolean, not a text";
    QTest::newRow("bad base64") << "\"not base64!\"" << malformed << "the public key is not valid base64";
    // An Ed25519 public key is exactly 32 bytes: one byte too few or too many is refused.
    QTest::newRow("31 bytes") << QString("\"%1\"").arg(QString::fromLatin1(QByteArray(31, 'k').toBase64()))
                              << malformed << "the public key is 31 bytes long, not 32";
    QTest::newRow("33 bytes") << QString("\"%1\"").arg(QString::fromLatin1(QByteArray(33, 'k').toBase64()))
                              << malformed << "the public key is 33 bytes long, not 32";
    QTest::newRow("all zero")
        << QString("\"%1\"").arg(QString::fromLatin1(QByteArray(32, '\0').toBase64())) << malformed
        << "the public key is a point of small order, under which forged signatures verify";
}

void TestSigningKey::hostKeyOfEveryJsonType()
{
    QFETCH(QString, json);
    QFETCH(int, state);
    QFETCH(QString, problem);
    const SigningKey key = keyFromMessage(json);
    QCOMPARE(int(key.state()), state);
    QCOMPARE(key.problem(), problem);
    // Whatever was given, an unusable key verifies nothing, not even the publisher's signature.
    const QByteArray signature = m_publisher.sign("message");
    // Only a Valid key verifies it; the built-in "none" and every malformed key verify nothing.
    QCOMPARE(key.verify("message", signature), key.state() == SigningKey::State::Valid);
}

void TestSigningKey::encodings_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("problem");

    const QString smallOrder =
        "the public key is a point of small order, under which forged signatures verify";
    const QString notAPoint = "the public key is not a point of the curve";
    const QString nonCanonical = "the public key is not a canonical point encoding";
    const QByteArray order8a = hex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
    const QByteArray order8b = hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
    QByteArray order8aOther = order8a;
    // Setting the top bit of the last byte picks the other x for the same y.
    order8aOther[31] = char(0x85);
    QByteArray order8bOther = order8b;
    order8bOther[31] = char(0xfa);

    // The eight points of small order.
    QTest::newRow("neutral element (order 1)") << filled(0x01, 0x00, 0x00) << smallOrder;
    QTest::newRow("y = -1 (order 2)") << filled(char(0xec), char(0xff), 0x7f) << smallOrder;
    QTest::newRow("y = 0 (order 4)") << filled(0x00, 0x00, 0x00) << smallOrder;
    QTest::newRow("y = 0, other x (order 4)") << filled(0x00, 0x00, char(0x80)) << smallOrder;
    QTest::newRow("order 8, first") << order8a << smallOrder;
    QTest::newRow("order 8, first, other x") << order8aOther << smallOrder;
    QTest::newRow("order 8, second") << order8b << smallOrder;
    QTest::newRow("order 8, second, other x") << order8bOther << smallOrder;
    // Non-canonical encodings of them.
    QTest::newRow("neutral element, sign bit set") << filled(0x01, 0x00, char(0x80)) << smallOrder;
    QTest::newRow("y = -1, sign bit set") << filled(char(0xec), char(0xff), char(0xff)) << smallOrder;
    // p = 2^255 - 19 is, in little endian, 0xed, then 0xff bytes, then 0x7f; y = p reduces to 0,
    // the point of order 4.
    QTest::newRow("y = p") << filled(char(0xed), char(0xff), 0x7f) << smallOrder;
    QTest::newRow("y = p, sign bit set") << filled(char(0xed), char(0xff), char(0xff)) << smallOrder;
    // p + 1 reduces to 1, the neutral element; these encodings with y of p or more reduce to a
    // small-order point and are named as small order.
    QTest::newRow("y = p + 1") << filled(char(0xee), char(0xff), 0x7f) << smallOrder;
    QTest::newRow("y = p + 1, sign bit set") << filled(char(0xee), char(0xff), char(0xff)) << smallOrder;
    // Encodings that name no point at all.
    QTest::newRow("y = 2, no x exists") << filled(0x02, 0x00, 0x00) << notAPoint;
    QTest::newRow("y = 7, no x exists") << filled(0x07, 0x00, 0x00) << notAPoint;
    // p + 2 reduces to 2, which has no point; here the refusal names the non-canonical encoding,
    // not the missing point.
    QTest::newRow("y = p + 2") << filled(char(0xef), char(0xff), 0x7f) << nonCanonical;
    // 2^255 - 1 is p + 18, the largest y that fits in 255 bits.
    QTest::newRow("y = 2^255 - 1") << filled(char(0xff), char(0xff), 0x7f) << nonCanonical;
    // Points of large order are keys, whichever sign bit: y = 3 has an x.
    QTest::newRow("y = 3") << filled(0x03, 0x00, 0x00) << "";
    QTest::newRow("y = 3, other x") << filled(0x03, 0x00, char(0x80)) << "";
    QTest::newRow("a real key") << QByteArray::fromBase64(m_publisher.publicKeyBase64().toLatin1()) << "";
}

void TestSigningKey::encodings()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, problem);
    // pointProblem judges the 32 bytes alone.
    QCOMPARE(SigningKey::pointProblem(key), problem);
    // fromBase64 must give the same problem and be Malformed exactly when there is one.
    const SigningKey parsed = SigningKey::fromBase64(QString::fromLatin1(key.toBase64()));
    QCOMPARE(parsed.state(), problem.isEmpty() ? SigningKey::State::Valid : SigningKey::State::Malformed);
    QCOMPARE(parsed.problem(), problem);
}

void TestSigningKey::smallOrderForgeryDoesNotVerify_data()
{
    QTest::addColumn<QByteArray>("message");
    // A 32-byte SHA-256 digest, standing for a package that is signed.
    QTest::newRow("a package digest")
        << QCryptographicHash::hash("hostile package", QCryptographicHash::Sha256);
    // A text in the form of a description's pre-authentication encoding.
    QTest::newRow("a description") << QByteArray("DSSEv1 41 application/vnd.updater.description+json 2 {}");
}

void TestSigningKey::smallOrderForgeryDoesNotVerify()
{
    QFETCH(QByteArray, message);
    const QByteArray neutral = filled(0x01, 0x00, 0x00);
    // The forgery is real: libcrypto alone accepts it under the neutral element.
    QVERIFY(rawVerify(neutral, message, smallOrderForgery()));
    const SigningKey key = SigningKey::fromBase64(QString::fromLatin1(neutral.toBase64()));
    // The same bytes as a key are refused before any verification.
    QCOMPARE(key.state(), SigningKey::State::Malformed);
    QVERIFY(!key.verify(message, smallOrderForgery()));
    // Nor under the publisher's real key.
    const SigningKey real = SigningKey::fromBase64(m_publisher.publicKeyBase64());
    QCOMPARE(real.state(), SigningKey::State::Valid);
    // A real key rejects the forged signature, while it still accepts the publisher's own, so the
    // refusal is not just a verify that always fails.
    QVERIFY(!real.verify(message, smallOrderForgery()));
    QVERIFY(real.verify(message, m_publisher.sign(message)));
}

QTEST_GUILESS_MAIN(TestSigningKey)
#include "tst_signingkey.moc"
