// The rules a signed update description passes, in their order, each refusal naming its rule;
// envelopes signed by the publisher's tool (ReleaseKey), which shares no code with the check.
#include "releasekey.h"
#include "signeddescription.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The fixed instant every check is judged at, so that expiry is the same on every run: the good
// payload expires after it, and the "expired" row one second before it.
const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
// Rule 2 compares ProductId and Platform with the first two values, and rule 5 requires a Version
// newer than the installed 1.2.0.
const DescriptionHost host{"2834", "win", "1.2.0"};

// A payload that passes every rule for `host` at `now`. Each row changes or removes one member of
// it with `with`, so that each refusal comes from the one rule that member breaks.
QJsonObject goodPayload()
{
    return QJsonObject{{"ProductId", "2834"},
                       {"Platform", "win"},
                       {"Version", "2.0.1"},
                       {"DownloadURL", "https://downloads.example.org/setup.exe"},
                       {"LanchApplication", "setup.exe"},
                       {"MD5", "0123456789abcdef0123456789abcdef"},
                       {"SHA256", QString(64, 'a')},
                       {"Size", 4096},
                       {"Expires", "2027-01-31T00:00:00Z"}};
}

QByteArray bytesOf(const QJsonObject& object)
{
    // The compact JSON bytes the envelope signs; changing even one of them after signing must
    // break the signature.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestSignedDescription : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void versionOrder_data();
    void versionOrder();
    void preAuthenticationEncoding();

private:
    TestEnvironment m_env;
    // The key whose public half rules() hands to the check, so that only envelopes it made can
    // pass.
    const ReleaseKey m_publisher = ReleaseKey::generate();
    // A second key of the same kind, so that an envelope valid in form but made by someone else
    // can be tested.
    const ReleaseKey m_stranger = ReleaseKey::generate();
};

void TestSignedDescription::rules_data()
{
    // A failed key generation would make every row fail for the wrong reason, so it is checked
    // once here.
    QVERIFY(m_publisher.isValid() && m_stranger.isValid());
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("needUpdate");
    QTest::addColumn<QString>("refusal"); // empty: the payload is the description

    // Builds a whole reply: NeedUpdate, 1 unless given, and an envelope signed by the publisher
    // over the payload's compact bytes.
    const auto reply = [this](const QJsonObject& payload, int needUpdate = 1) {
        return QJsonObject{{"NeedUpdate", needUpdate},
                           {"SignedDescription", m_publisher.envelope(bytesOf(payload))}};
    };
    // Takes the payload by value, so `goodPayload()` itself never changes. An undefined value
    // removes the member, and nesting two calls changes two members.
    const auto with = [](QJsonObject payload, const QString& key, const QJsonValue& value) {
        if (value.isUndefined())
            payload.remove(key);
        else
            payload.insert(key, value);
        return payload;
    };

    // With NeedUpdate 0 the check still passes, but it reports no update and an empty description,
    // as rules() asserts.
    QTest::newRow("valid") << reply(goodPayload()) << true << "";
    QTest::newRow("valid, no update") << reply(goodPayload(), 0) << false << "";
    // Expires is optional: without it the description passes.
    QTest::newRow("valid, no Expires")
        << reply(with(goodPayload(), "Expires", QJsonValue::Undefined)) << true << "";

    // Rule 1: the envelope.
    QTest::newRow("no envelope") << QJsonObject{{"NeedUpdate", 1}} << false
                                 << "description refused: the reply carries no SignedDescription";
    // A text where the envelope object belongs counts the same as having no envelope.
    QTest::newRow("envelope not an object")
        << QJsonObject{{"NeedUpdate", 1}, {"SignedDescription", "{}"}} << false
        << "description refused: the reply carries no SignedDescription";
    QJsonObject stranger{{"NeedUpdate", 1},
                         {"SignedDescription", m_stranger.envelope(bytesOf(goodPayload()))}};
    QTest::newRow("signed by another key")
        << stranger << false
        << "description refused: no signature of the envelope verifies under the public key";
    // The payload is base64 inside the envelope, so it is decoded, edited and encoded again while
    // the old signature stays.
    QJsonObject changed = reply(goodPayload());
    {
        QJsonObject envelope = changed.value("SignedDescription").toObject();
        QByteArray payload = QByteArray::fromBase64(envelope.value("payload").toString().toLatin1());
        // 2.0.9 would pass every other rule, so only the signature can refuse this row.
        payload.replace("2.0.1", "2.0.9");
        envelope.insert("payload", QString::fromLatin1(payload.toBase64()));
        changed.insert("SignedDescription", envelope);
    }
    QTest::newRow("a payload byte changed")
        << changed << false
        << "description refused: no signature of the envelope verifies under the public key";
    QJsonObject twoSignatures = reply(goodPayload());
    {
        QJsonObject envelope = twoSignatures.value("SignedDescription").toObject();
        const QJsonObject other = m_stranger.envelope(bytesOf(goodPayload()));
        // The stranger's signature comes first and the publisher's second, so the check must not
        // give up at the first signature that fails.
        envelope.insert("signatures", QJsonArray{other.value("signatures").toArray().at(0),
                                                 envelope.value("signatures").toArray().at(0)});
        twoSignatures.insert("SignedDescription", envelope);
    }
    QTest::newRow("two signatures, the second verifies") << twoSignatures << true << "";
    QJsonObject otherType = reply(goodPayload());
    {
        QJsonObject envelope = otherType.value("SignedDescription").toObject();
        // The type is changed after signing, and the refusal names the type rule, with the one
        // type that is accepted.
        envelope.insert("payloadType", "application/json");
        otherType.insert("SignedDescription", envelope);
    }
    QTest::newRow("another payload type")
        << otherType << false
        << "description refused: the envelope's payloadType is not application/vnd.updater.description+json";
    // Signed correctly, but a JSON array is no description.
    QTest::newRow("payload not an object")
        << QJsonObject{{"NeedUpdate", 1}, {"SignedDescription", m_publisher.envelope("[1, 2]")}} << false
        << "description refused: the signed payload is not a JSON object";

    // Rule 2: this product on this platform.
    QTest::newRow("wrong product") << reply(with(goodPayload(), "ProductId", "77")) << false
                                   << "description refused: product 77 is not 2834";
    // A missing ProductId appears as "(none)" in the refusal.
    QTest::newRow("no product") << reply(with(goodPayload(), "ProductId", QJsonValue::Undefined)) << false
                                << "description refused: product (none) is not 2834";
    // A number is refused even though it has the same digits: ProductId must be a JSON text, so
    // the refusal reads as if the values were equal.
    QTest::newRow("product as a number") << reply(with(goodPayload(), "ProductId", 2834)) << false
                                         << "description refused: product 2834 is not 2834";
    QTest::newRow("wrong platform") << reply(with(goodPayload(), "Platform", "mac")) << false
                                    << "description refused: platform mac is not win";

    // Rule 3: freshness, for "no update" answers too.
    QTest::newRow("expired") << reply(with(goodPayload(), "Expires", "2026-12-13T11:59:59Z")) << false
                             << "description expired at 2026-12-13T11:59:59Z";
    // Freshness is checked even when there is no update, unlike the version rule; compare the row
    // "old version, no update".
    QTest::newRow("expired, no update") << reply(with(goodPayload(), "Expires", "2026-01-01T00:00:00Z"), 0)
                                        << false << "description expired at 2026-01-01T00:00:00Z";
    // Only the "Z" form of UTC is accepted; an offset is refused even where it names a later
    // instant.
    QTest::newRow("expiry not in UTC")
        << reply(with(goodPayload(), "Expires", "2027-01-31T00:00:00+01:00")) << false
        << "description refused: \"Expires\" 2027-01-31T00:00:00+01:00 is not an "
           "RFC 3339 UTC time";
    // The whole text must be the time: a trailing newline is refused, not trimmed.
    QTest::newRow("expiry ending in a newline")
        << reply(with(goodPayload(), "Expires", "2027-01-31T00:00:00Z\n")) << false
        << "description refused: \"Expires\" 2027-01-31T00:00:00Z\n is not an RFC 3339 UTC time";
    // Rule 2 comes before rule 3.
    QTest::newRow("wrong product and expired")
        << reply(with(with(goodPayload(), "ProductId", "77"), "Expires", "2020-01-01T00:00:00Z")) << false
        << "description refused: product 77 is not 2834";

    // Rule 5: newer than what is installed.
    QTest::newRow("rollback") << reply(with(goodPayload(), "Version", "1.0.0")) << false
                              << "description refused: version 1.0.0 is not newer than 1.2.0";
    // Missing parts count as 0, so 1.2 equals 1.2.0 and is not newer.
    QTest::newRow("same version") << reply(with(goodPayload(), "Version", "1.2")) << false
                                  << "description refused: version 1.2 is not newer than 1.2.0";
    // The whole text is the number: a final newline is no digit.
    QTest::newRow("version ending in a newline")
        << reply(with(goodPayload(), "Version", "1.1.9\n")) << false
        << "description refused: version 1.1.9\n is not a dotted number";
    // Any part that is not all digits makes the version unreadable.
    QTest::newRow("version part not a number")
        << reply(with(goodPayload(), "Version", "2.0.1-beta")) << false
        << "description refused: version 2.0.1-beta is not a dotted number";
    // A version long enough to make the package's file names too long for any file system.
    QTest::newRow("version of 5000 digits")
        << reply(with(goodPayload(), "Version", QString(5000, QLatin1Char('9')))) << false
        << "description refused: the version is 5000 characters long, more than 64";
    // The version rule applies only when an update is needed: an older version passes when
    // NeedUpdate is 0.
    QTest::newRow("old version, no update")
        << reply(with(goodPayload(), "Version", "1.0.0"), 0) << false << "";

    // What the download needs, in the form it needs it.
    QTest::newRow("no Size") << reply(with(goodPayload(), "Size", QJsonValue::Undefined)) << false
                             << "description refused: the payload's \"Size\" is not a whole number of bytes";
    // A missing Size and a negative one get the same refusal.
    QTest::newRow("Size negative")
        << reply(with(goodPayload(), "Size", -1)) << false
        << "description refused: the payload's \"Size\" is not a whole number of bytes";
    QTest::newRow("no SHA256")
        << reply(with(goodPayload(), "SHA256", QJsonValue::Undefined)) << false
        << "description refused: the payload's \"SHA256\" is not 64 hexadecimal digits";
    // MD5 must also be lower-case, which the refusal says; for SHA256 it names only the count of
    // digits.
    QTest::newRow("MD5 ending in a newline")
        << reply(with(goodPayload(), "MD5", "0123456789abcdef0123456789abcdef\n")) << false
        << "description refused: the payload's \"MD5\" is not 32 lower-case hexadecimal digits";
    QTest::newRow("SHA256 ending in a newline")
        << reply(with(goodPayload(), "SHA256", QString(64, 'a') + "\n")) << false
        << "description refused: the payload's \"SHA256\" is not 64 hexadecimal digits";
    // Only http and https addresses are accepted for the download.
    QTest::newRow("download from a file")
        << reply(with(goodPayload(), "DownloadURL", "file:///tmp/setup.exe")) << false
        << "description refused: the payload's \"DownloadURL\" is not an http "
           "or https address";
    // Every entry of the optional Mirrors list is held to the same scheme rule and named in its
    // refusal.
    QTest::newRow("mirror over ftp")
        << reply(with(goodPayload(), "Mirrors", QJsonArray{"ftp://mirror/setup.exe"})) << false
        << "description refused: the mirror ftp://mirror/setup.exe is not an http or "
           "https address";
    // One number among the texts is enough to refuse the whole list.
    QTest::newRow("installer argument not a text")
        << reply(with(goodPayload(), "InstallerArguments", QJsonArray{"/S", 1})) << false
        << "description refused: the payload's \"InstallerArguments\" holds a value that is not a text";

    // The arguments reach the installer through one argument of the launcher, which every system
    // bounds; a NUL would end an argument early.
    const auto arguments = [](int count, int length) {
        QJsonArray made;
        for (int i = 0; i < count; ++i)
            made.append(QString(length, QChar('a' + i % 26)));
        return made;
    };
    // The list is exactly at every limit at once: as many arguments as allowed, one of the longest
    // allowed length, and a total length of exactly the allowed sum. With the limits the refusals
    // name, 32, 1024 and 2048, that is 30 empty arguments, 1024 x's and 1024 y's.
    QJsonArray atTheLimits = arguments(SignedDescription::maxInstallerArguments - 2, 0);
    atTheLimits.append(QString(SignedDescription::maxInstallerArgumentLength, 'x'));
    atTheLimits.append(QString(
        SignedDescription::maxInstallerArgumentsLength - SignedDescription::maxInstallerArgumentLength, 'y'));
    // Accepted, so every limit is inclusive.
    QTest::newRow("installer arguments at the limits")
        << reply(with(goodPayload(), "InstallerArguments", atTheLimits)) << true << "";
    // 5000 arguments of 8 characters, 40000 in all, also break the total, yet the count is
    // refused; the count is checked first.
    QTest::newRow("too many installer arguments")
        << reply(with(goodPayload(), "InstallerArguments", arguments(5000, 8))) << false
        << "description refused: the payload's \"InstallerArguments\" holds more than 32 arguments";
    // One argument over the limit, each one character long, is enough to be refused.
    QTest::newRow("one installer argument too many")
        << reply(with(goodPayload(), "InstallerArguments",
                      arguments(SignedDescription::maxInstallerArguments + 1, 1)))
        << false << "description refused: the payload's \"InstallerArguments\" holds more than 32 arguments";
    // 200 KiB also breaks the total, yet the per-argument limit is named, so that limit is checked
    // before the total.
    QTest::newRow("an installer argument of 200 KiB")
        << reply(with(goodPayload(), "InstallerArguments", arguments(1, 200 * 1024))) << false
        << "description refused: the payload's \"InstallerArguments\" holds an argument longer than 1024 "
           "characters";
    // Each argument of 1000 characters is within its own limit, but 3 × 1000 = 3000 together
    // exceed 2048.
    QTest::newRow("installer arguments too long together")
        << reply(with(goodPayload(), "InstallerArguments", arguments(3, 1000))) << false
        << "description refused: the payload's \"InstallerArguments\" are longer than 2048 characters "
           "together";
    // The NUL is in the middle of the second argument.
    QTest::newRow("installer argument holding a NUL")
        << reply(with(goodPayload(), "InstallerArguments", QJsonArray{"/S", QString("a") + QChar(0) + "b"}))
        << false
        << "description refused: the payload's \"InstallerArguments\" holds an argument with a NUL "
           "character";
}

void TestSignedDescription::rules()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, needUpdate);
    QFETCH(QString, refusal);

    // The key is parsed by the updater's own SigningKey from the publisher's base64 public key,
    // not taken over as a ReleaseKey.
    const SigningKey key = SigningKey::fromBase64(m_publisher.publicKeyBase64());
    // An invalid key here would make every row fail at the signature rule.
    QCOMPARE(key.state(), SigningKey::State::Valid);
    const SignedDescription::Outcome outcome = SignedDescription::check(reply, key, host, now);
    // A missing refusal is compared as an empty QString, which is what rows expecting success
    // hold.
    QCOMPARE(outcome.refusal ? outcome.refusal->text : QString(), refusal);
    QCOMPARE(outcome.needUpdate, needUpdate);
    // A passing check with an update returns the payload itself, with goodPayload's version 2.0.1;
    // in every other case the description is empty, refusals included.
    if (needUpdate)
        QCOMPARE(outcome.description.value("Version").toString(), QString("2.0.1"));
    else
        QVERIFY(outcome.description.isEmpty());
}

void TestSignedDescription::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // 2: not comparable
    // Parts compare as numbers: 10 > 9, although "10" sorts before "9" as text.
    QTest::newRow("numeric, not textual") << "2.0.10"
                                          << "2.0.9" << 1;
    QTest::newRow("missing parts are 0") << "2"
                                         << "2.0.0" << 0;
    // Leading zeros are allowed: 010 reads as 10, which is greater than 9.
    QTest::newRow("leading zeros") << "2.010"
                                   << "2.9" << 1;
    // Parts too long for a 64-bit integer still compare by value; the first parts differ by one.
    QTest::newRow("longer than 64 bits") << "99999999999999999999999.1"
                                         << "99999999999999999999998.9" << 1;
    QTest::newRow("older") << "1.9.9"
                           << "2.0" << -1;
    // An empty part, a sign, an empty text, or a newline anywhere makes a version not comparable.
    QTest::newRow("empty part") << "2..1"
                                << "2.0.1" << 2;
    QTest::newRow("sign") << "+2"
                          << "1" << 2;
    QTest::newRow("empty") << ""
                           << "1" << 2;
    QTest::newRow("newline at the end") << "1.2.3.3\n"
                                        << "1.2.3.4" << 2;
    QTest::newRow("newline inside") << "1.2\n.3"
                                    << "1.2.3" << 2;
}

void TestSignedDescription::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // compareVersions gives -1, 0 or 1 when a is older than, equal to or newer than b, and no
    // value when either is unreadable; that case is mapped to the column's 2.
    QCOMPARE(SignedDescription::compareVersions(a, b).value_or(2), order);
}

void TestSignedDescription::preAuthenticationEncoding()
{
    // The example the DSSE envelope's own documentation gives.
    QCOMPARE(SignedDescription::pae("http://example.com/HelloWorld", "hello world"),
             QByteArray("DSSEv1 29 http://example.com/HelloWorld 11 hello world"));
    // The updater's encoding for the description type must give the same bytes as the publisher's
    // tool, or no signature made by the tool could verify.
    QCOMPARE(SignedDescription::pae(SignedDescription::payloadType, "{}"),
             ReleaseKey::preAuthenticationEncoding(ReleaseKey::descriptionType, "{}"));
}

// The test runs with no window system.
QTEST_GUILESS_MAIN(TestSignedDescription)
#include "tst_signeddescription.moc"
