// The installer launcher's command line as the updater builds it: which package, and the exact
// text of each argument the launcher decodes.
#include "launcherarguments.h"
#include "verifiedpackage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Base64 of a JSON text written out in full, as the launcher receives it.
QString base64(const char* utf8Json)
{
    return QString::fromLatin1(QByteArray(utf8Json).toBase64());
}

const char* const noStyle = "{\n}\n";

} // namespace

class TestLauncherArguments : public QObject
{
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void packageCheck_data();
    void packageCheck();
    void installerArgumentsOfDescription_data();
    void installerArgumentsOfDescription();
};

void TestLauncherArguments::arguments_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("foundEarlier");
    QTest::addColumn<QString>("exePath");
    QTest::addColumn<QVariantMap>("style");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QStringList>("expected");

    const QString downloaded = "/tmp/setup2.0.1.exe";
    const QString earlier = "/tmp/setup2.0.0.exe";
    const QString exe = "/opt/lumora/Lumora.exe";
    const QString exeJson = base64("{\n    \"exeFile\": \"/opt/lumora/Lumora.exe\"\n}\n");

    QTest::newRow("package asked for")
        << downloaded << QString() << exe << QVariantMap() << "en" << 65000
        << QStringList{downloaded, exe, base64(noStyle), "en", exeJson, "65000"};
    QTest::newRow("package asked for wins over the one found earlier")
        << downloaded << earlier << exe << QVariantMap() << "en" << 65000
        << QStringList{downloaded, exe, base64(noStyle), "en", exeJson, "65000"};
    QTest::newRow("none asked for: the one found before downloading")
        << QString() << earlier << exe << QVariantMap() << "en" << 65000
        << QStringList{earlier, exe, base64(noStyle), "en", exeJson, "65000"};
    QTest::newRow("no package at all, still six arguments")
        << QString() << QString() << exe << QVariantMap() << "en" << 65000
        << QStringList{QString(), exe, base64(noStyle), "en", exeJson, "65000"};
    QTest::newRow("no product path")
        << downloaded << QString() << QString() << QVariantMap() << "en" << 65000
        << QStringList{downloaded, QString(), base64(noStyle), "en", base64("{\n    \"exeFile\": \"\"\n}\n"),
                       "65000"};
    QTest::newRow("spaces, quotes and backslashes")
        << "C:\\Users\\A B\\AppData\\Local\\Temp\\setup 2.exe" << QString()
        << "C:\\Program Files\\Lumora \"Beta\"\\Lumora.exe" << QVariantMap() << "en" << 65000
        << QStringList{
               "C:\\Users\\A B\\AppData\\Local\\Temp\\setup 2.exe",
               "C:\\Program Files\\Lumora \"Beta\"\\Lumora.exe",
               base64(noStyle),
               "en",
               base64(
                   "{\n    \"exeFile\": \"C:\\\\Program Files\\\\Lumora \\\"Beta\\\"\\\\Lumora.exe\"\n}\n"),
               "65000"};
    QTest::newRow("letters beyond ASCII")
        << QString::fromUtf8("/tmp/zoë/安装2.0.exe") << QString()
        << QString::fromUtf8("/home/zoë/应用/Lumora.exe") << QVariantMap() << "zh_CN" << 65000
        << QStringList{QString::fromUtf8("/tmp/zoë/安装2.0.exe"),
                       QString::fromUtf8("/home/zoë/应用/Lumora.exe"),
                       base64(noStyle),
                       "zh_CN",
                       base64("{\n    \"exeFile\": \"/home/zoë/应用/Lumora.exe\"\n}\n"),
                       "65000"};
    QTest::newRow("percent signs and a dash-led path")
        << "/tmp/%1-setup%2.exe" << QString() << "--help" << QVariantMap() << "en" << 65000
        << QStringList{"/tmp/%1-setup%2.exe",
                       "--help",
                       base64(noStyle),
                       "en",
                       base64("{\n    \"exeFile\": \"--help\"\n}\n"),
                       "65000"};
    QTest::newRow("host's style map")
        << downloaded << QString() << exe
        << QVariantMap{{"dialogRadius", 6}, {"spin", false}, {"title", "#101010,#303030,horizontal"}} << "en"
        << 65000
        << QStringList{downloaded,
                       exe,
                       base64("{\n    \"dialogRadius\": 6,\n    \"spin\": false,\n"
                              "    \"title\": \"#101010,#303030,horizontal\"\n}\n"),
                       "en",
                       exeJson,
                       "65000"};
    QTest::newRow("time-out from the host")
        << downloaded << QString() << exe << QVariantMap() << "de" << 120000
        << QStringList{downloaded, exe, base64(noStyle), "de", exeJson, "120000"};
    QTest::newRow("time-out of zero") << downloaded << QString() << exe << QVariantMap() << "en" << 0
                                      << QStringList{downloaded, exe, base64(noStyle), "en", exeJson, "0"};
}

void TestLauncherArguments::arguments()
{
    QFETCH(QString, requested);
    QFETCH(QString, foundEarlier);
    QFETCH(QString, exePath);
    QFETCH(QVariantMap, style);
    QFETCH(QString, language);
    QFETCH(int, timeout);
    QFETCH(QStringList, expected);

    LauncherInputs inputs;
    inputs.requestedPackage = requested;
    inputs.packageFoundEarlier = foundEarlier;
    inputs.exePath = exePath;
    inputs.style = style;
    inputs.language = language;
    inputs.installTimeout = timeout;
    QCOMPARE(launcherArguments(inputs), expected);
}

// The seventh argument, decoded the way the launcher decodes it: the verified package's digests
// and size, and the installer's arguments exactly as the description gave them.
void TestLauncherArguments::packageCheck_data()
{
    QTest::addColumn<QStringList>("installerArguments");
    QTest::addColumn<QString>("version");

    QTest::newRow("no installer arguments") << QStringList() << QString();
    // The launcher names the version in the record of its run; an older one reads past it.
    QTest::newRow("the package's version") << QStringList() << "2.0.1";
    QTest::newRow("spaces, quotes, an empty one and letters beyond ASCII")
        << QStringList{"/S",
                       "--dir=C:\\Program Files\\Lumora \"Beta\"",
                       "",
                       "it's; rm -rf ~ && echo $HOME `id`",
                       QString::fromUtf8("--lang=zoë 安装"),
                       " leading and trailing "}
        << QString();
}

void TestLauncherArguments::packageCheck()
{
    QFETCH(QStringList, installerArguments);
    QFETCH(QString, version);

    VerifiedPackage package;
    package.path = "/tmp/setup2.0.1.exe";
    package.md5 = QString(32, 'e');
    package.sha256 = QByteArray(32, char(0xab));
    package.size = 9007199254740992LL;
    const QString argument = packageCheckArgument(package, installerArguments, version);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(argument.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QJsonParseError error;
    const QJsonObject check = QJsonDocument::fromJson(*decoded, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(check.value("sha256").toString(), QString("ab").repeated(32));
    QCOMPARE(check.value("md5").toString(), QString(32, 'e'));
    QCOMPARE(check.value("size").toDouble(), 9007199254740992.0);
    if (!version.isEmpty()) {
        QCOMPARE(check.keys(), (QStringList{"md5", "sha256", "size", "version"}));
        QCOMPARE(check.value("version").toString(), version);
        return;
    }
    if (installerArguments.isEmpty()) {
        // The form every launcher reads: no member that an older one would not know.
        QCOMPARE(check.keys(), (QStringList{"md5", "sha256", "size"}));
        return;
    }
    QCOMPARE(check.keys(), (QStringList{"installerArguments", "md5", "sha256", "size"}));
    QVERIFY(check.value("installerArguments").isArray());
    QStringList decodedArguments;
    for (const QJsonValue& value : check.value("installerArguments").toArray()) {
        QVERIFY(value.isString());
        decodedArguments << value.toString();
    }
    QCOMPARE(decodedArguments, installerArguments);
}

// Only an array of texts is taken; anything else, from a reply read without a key, gives none.
void TestLauncherArguments::installerArgumentsOfDescription_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none given") << QByteArray("{\"Version\": \"2.0.1\"}") << QStringList();
    QTest::newRow("array of texts") << QByteArray("{\"InstallerArguments\": [\"/S\", \"\", \"a \\\"b\\\"\"]}")
                                    << QStringList{"/S", "", "a \"b\""};
    QTest::newRow("empty array") << QByteArray("{\"InstallerArguments\": []}") << QStringList();
    QTest::newRow("a text, not an array")
        << QByteArray("{\"InstallerArguments\": \"/S /D=x\"}") << QStringList();
    QTest::newRow("a number among texts")
        << QByteArray("{\"InstallerArguments\": [\"/S\", 1]}") << QStringList();
    QTest::newRow("null among texts")
        << QByteArray("{\"InstallerArguments\": [\"/S\", null]}") << QStringList();
}

void TestLauncherArguments::installerArgumentsOfDescription()
{
    QFETCH(QByteArray, description);
    QFETCH(QStringList, expected);

    const QJsonDocument document = QJsonDocument::fromJson(description);
    QVERIFY(document.isObject());
    QCOMPARE(installerArgumentsOf(document.object().toVariantHash()), expected);
}

QTEST_GUILESS_MAIN(TestLauncherArguments)
#include "tst_launcherarguments.moc"
