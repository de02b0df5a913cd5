// The host's "setUpdate" message: the exact members peers send, what a hostile or sloppy host's
// members read as, and a value that survives the trip through JSON text unchanged.
#include "messageformat.h"
#include "setupdatemessage.h"

#include <QtTest>

namespace {

// Every member differs from its default, including the three optional ones, so a member dropped or
// crossed over on the way shows as a mismatch.
SetUpdateMessage everySet()
{
    SetUpdateMessage parameters;
    parameters.copyInstallPath = "/opt/lumora/launcher";
    parameters.language = "de";
    parameters.productId = "2834";
    parameters.platform = "win";
    parameters.installedVersion = "1.2.3.4";
    parameters.serverAddress = "http://127.0.0.1:8080/update";
    parameters.mandatoryCheck = true;
    parameters.directInstallation = true;
    parameters.exePath = "/opt/lumora/Lumora.exe";
    parameters.visibleCheck = true;
    parameters.packageType = "full";
    parameters.installTimeout = 120000;
    parameters.publicKey = "MCowBQYDK2VwAyEA";
    return parameters;
}

} // namespace

// Needed so roundTrip_data can store SetUpdateMessage in a QTest column.
Q_DECLARE_METATYPE(SetUpdateMessage)

class TestSetUpdateMessage : public QObject
{
    Q_OBJECT
private slots:
    void wireMembers_data();
    void wireMembers();
    void optionalMembersLeftOut();
    void fromMessage_data();
    void fromMessage();
    void otherCodesAreNotSetUpdate();
    void roundTrip_data();
    void roundTrip();
};

void TestSetUpdateMessage::wireMembers_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    // Wire names differ from the field names: strLang is language, strPid is productId, isCheck is
    // visibleCheck, and so on.
    QTest::newRow("code") << "code" << QVariant("setUpdate") << int(QMetaType::QString);
    QTest::newRow("copyInstallPath") << "copyInstallPath" << QVariant("/opt/lumora/launcher")
                                     << int(QMetaType::QString);
    QTest::newRow("strLang") << "strLang" << QVariant("de") << int(QMetaType::QString);
    QTest::newRow("strPid") << "strPid" << QVariant("2834") << int(QMetaType::QString);
    QTest::newRow("strPlatForm") << "strPlatForm" << QVariant("win") << int(QMetaType::QString);
    QTest::newRow("strVersion") << "strVersion" << QVariant("1.2.3.4") << int(QMetaType::QString);
    QTest::newRow("strServerAddr") << "strServerAddr" << QVariant("http://127.0.0.1:8080/update")
                                   << int(QMetaType::QString);
    QTest::newRow("isMandatoryCheck") << "isMandatoryCheck" << QVariant(true) << int(QMetaType::Bool);
    QTest::newRow("isDirectInstallation") << "isDirectInstallation" << QVariant(true) << int(QMetaType::Bool);
    QTest::newRow("exePath") << "exePath" << QVariant("/opt/lumora/Lumora.exe") << int(QMetaType::QString);
    QTest::newRow("isCheck") << "isCheck" << QVariant(true) << int(QMetaType::Bool);
    QTest::newRow("packageType") << "packageType" << QVariant("full") << int(QMetaType::QString);
    // Type Int, not the Double a JSON parse gives, pins down how the time-out is written out.
    QTest::newRow("installTimeout") << "installTimeout" << QVariant(120000) << int(QMetaType::Int);
    QTest::newRow("publicKey") << "publicKey" << QVariant("MCowBQYDK2VwAyEA") << int(QMetaType::QString);
}

void TestSetUpdateMessage::wireMembers()
{
    QFETCH(QString, member);
    QFETCH(QVariant, value);
    QFETCH(int, type);
    const QVariantMap message = everySet().toMessage();
    // 14 is the code member plus 13 members, all set by everySet.
    QCOMPARE(message.size(), 14);
    QVERIFY2(message.contains(member), qPrintable(member));
    QCOMPARE(message.value(member).userType(), type);
    QCOMPARE(message.value(member), value);
}

void TestSetUpdateMessage::optionalMembersLeftOut()
{
    SetUpdateMessage parameters = everySet();
    parameters.packageType.reset();
    parameters.installTimeout.reset();
    parameters.publicKey.reset();
    const QVariantMap message = parameters.toMessage();
    // 14 less the three reset optionals. An empty optional is left out, not written as null.
    QCOMPARE(message.size(), 11);
    QVERIFY(!message.contains("packageType"));
    QVERIFY(!message.contains("installTimeout"));
    QVERIFY(!message.contains("publicKey"));
}

void TestSetUpdateMessage::fromMessage_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("mandatoryCheck");
    QTest::addColumn<bool>("visibleCheck");
    QTest::addColumn<QVariant>("installTimeout"); // null: not present
    QTest::addColumn<QVariant>("packageType");    // null: not present

    // Absent members read as empty text and false, and optional members as not present.
    QTest::newRow("only the code: empty texts and false")
        << QVariantMap{{"code", "setUpdate"}} << QString() << false << false << QVariant() << QVariant();
    QTest::newRow("as JSON brings it")
        << jsonTextToMap(R"({"code": "setUpdate", "strLang": "fr", "isMandatoryCheck": true, "isCheck": false,
                             "installTimeout": 1234, "packageType": "full"})")
        << "fr" << true << false << QVariant(1234) << QVariant("full");
    // A number in a text member is converted, so 5.0 reads as "5".
    QTest::newRow("a number where a text belongs") << QVariantMap{{"code", "setUpdate"}, {"strLang", 5.0}}
                                                   << "5" << false << false << QVariant() << QVariant();
    // An object in a text member gives empty text, not a failure.
    QTest::newRow("an object where a text belongs")
        << QVariantMap{{"code", "setUpdate"}, {"strLang", QVariantMap{{"a", 1}}}} << QString() << false
        << false << QVariant() << QVariant();
    // Flags take text by conversion: "false" reads as false and "yes" as true.
    QTest::newRow("texts where flags belong")
        << QVariantMap{{"code", "setUpdate"}, {"isMandatoryCheck", "false"}, {"isCheck", "yes"}} << QString()
        << false << true << QVariant() << QVariant();
    // A non-numeric time-out is still present and reads as 0.
    QTest::newRow("a time-out that is no number reads as 0")
        << QVariantMap{{"code", "setUpdate"}, {"installTimeout", "soon"}} << QString() << false << false
        << QVariant(0) << QVariant();
    // Presence follows the key, not its value, so a JSON null counts as present.
    QTest::newRow("a null time-out is present, as 0")
        << jsonTextToMap(R"({"code": "setUpdate", "installTimeout": null})") << QString() << false << false
        << QVariant(0) << QVariant();
    QTest::newRow("an empty package type is still present")
        << QVariantMap{{"code", "setUpdate"}, {"packageType", ""}} << QString() << false << false
        << QVariant() << QVariant("");
}

void TestSetUpdateMessage::fromMessage()
{
    QFETCH(QVariantMap, message);
    QFETCH(QString, language);
    QFETCH(bool, mandatoryCheck);
    QFETCH(bool, visibleCheck);
    QFETCH(QVariant, installTimeout);
    QFETCH(QVariant, packageType);

    const std::optional<SetUpdateMessage> parameters = SetUpdateMessage::fromMessage(message);
    QVERIFY(parameters);
    QCOMPARE(parameters->language, language);
    QCOMPARE(parameters->mandatoryCheck, mandatoryCheck);
    QCOMPARE(parameters->visibleCheck, visibleCheck);
    // Presence is compared first; a null expected QVariant means the member must be absent.
    QCOMPARE(parameters->installTimeout.has_value(), !installTimeout.isNull());
    if (parameters->installTimeout)
        QCOMPARE(*parameters->installTimeout, installTimeout.toInt());
    QCOMPARE(parameters->packageType.has_value(), !packageType.isNull());
    if (parameters->packageType)
        QCOMPARE(*parameters->packageType, packageType.toString());
}

void TestSetUpdateMessage::otherCodesAreNotSetUpdate()
{
    QVariantMap message = everySet().toMessage();
    // Only the exact code is accepted. A different code, a missing code and "SetUpdate" with a
    // capital S all yield no message.
    message["code"] = "setStyle";
    QVERIFY(!SetUpdateMessage::fromMessage(message));
    message.remove("code");
    QVERIFY(!SetUpdateMessage::fromMessage(message));
    message["code"] = "SetUpdate";
    QVERIFY(!SetUpdateMessage::fromMessage(message));
}

void TestSetUpdateMessage::roundTrip_data()
{
    QTest::addColumn<SetUpdateMessage>("parameters");

    QTest::newRow("every member set") << everySet();
    // Defaults alone must survive the trip as well.
    QTest::newRow("nothing set") << SetUpdateMessage();

    SetUpdateMessage optionalLeftOut = everySet();
    optionalLeftOut.packageType.reset();
    optionalLeftOut.installTimeout.reset();
    optionalLeftOut.publicKey.reset();
    QTest::newRow("optional members left out") << optionalLeftOut;

    SetUpdateMessage emptyOptional;
    // Present but empty or zero must stay present after the trip, distinct from left out.
    emptyOptional.packageType = QString();
    emptyOptional.installTimeout = 0;
    emptyOptional.publicKey = QString();
    QTest::newRow("optional members empty or zero") << emptyOptional;

    SetUpdateMessage odd = everySet();
    // Quotes, backslashes and non-ASCII letters test escaping in the JSON text. "%1" must stay
    // literal, and -1 a negative time-out.
    odd.copyInstallPath = QString::fromUtf8("C:\\Program Files\\Lumora \"Beta\"\\应用");
    odd.exePath = QString::fromUtf8("/home/zoë/%1 app/Lumora.exe");
    odd.installedVersion = "";
    odd.mandatoryCheck = false;
    odd.installTimeout = -1;
    QTest::newRow("quotes, backslashes and letters beyond ASCII") << odd;
}

void TestSetUpdateMessage::roundTrip()
{
    QFETCH(SetUpdateMessage, parameters);
    // Through the text the connection carries, where every number becomes a JSON number.
    const QVariantMap received = jsonTextToMap(mapToJsonText(parameters.toMessage()));
    const std::optional<SetUpdateMessage> read = SetUpdateMessage::fromMessage(received);
    QVERIFY(read);
    QCOMPARE(read->copyInstallPath, parameters.copyInstallPath);
    QCOMPARE(read->language, parameters.language);
    QCOMPARE(read->productId, parameters.productId);
    QCOMPARE(read->platform, parameters.platform);
    QCOMPARE(read->installedVersion, parameters.installedVersion);
    QCOMPARE(read->serverAddress, parameters.serverAddress);
    QCOMPARE(read->mandatoryCheck, parameters.mandatoryCheck);
    QCOMPARE(read->directInstallation, parameters.directInstallation);
    QCOMPARE(read->exePath, parameters.exePath);
    QCOMPARE(read->visibleCheck, parameters.visibleCheck);
    // Comparing the optionals compares presence as well as value.
    QCOMPARE(read->packageType, parameters.packageType);
    QCOMPARE(read->installTimeout, parameters.installTimeout);
    QCOMPARE(read->publicKey, parameters.publicKey);
}

QTEST_GUILESS_MAIN(TestSetUpdateMessage)
#include "tst_setupdatemessage.moc"
