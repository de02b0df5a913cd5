// The installer launcher's command line as the updater builds it: which package, and the exact
// text of each argument the launcher decodes.
#include "launcherarguments.h"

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

QTEST_GUILESS_MAIN(TestLauncherArguments)
#include "tst_launcherarguments.moc"
