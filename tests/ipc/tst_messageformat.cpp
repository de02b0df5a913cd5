#include "messageformat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TstMessageFormat : public QObject
{
    Q_OBJECT
private slots:
    void mapSurvivesTheRoundTrip();
    void writtenTextIsIndentedJson();
    void textToMap_data();
    void textToMap();
    void registrationText();
    void parseRegistration_data();
    void parseRegistration();
    void serverUrl_data();
    void serverUrl();
    void launchArguments_data();
    void launchArguments();
};

void TstMessageFormat::mapSurvivesTheRoundTrip()
{
    const QVariantMap message{{"code", "downloadProgress"},
                              {"bytes", 1048576.0},
                              {"done", false},
                              {"name", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe6\x9b\xb4\xe6\x96\xb0")},
                              {"list", QVariantList{1.0, "two", true}},
                              {"nested", QVariantMap{{"inner", "value"}}}};
    // The numbers are given as doubles because reading JSON gives doubles back, as the "object
    // without code" row of textToMap shows.
    QCOMPARE(jsonTextToMap(mapToJsonText(message)), message);
}

void TstMessageFormat::writtenTextIsIndentedJson()
{
    const QVariantMap message{{"code", "CupInfo"}};
    const QString text = mapToJsonText(message);
    QCOMPARE(text, QStringLiteral("{\n    \"code\": \"CupInfo\"\n}\n"));
    // An empty map is written as an opening brace, a newline, a closing brace and a newline.
    QCOMPARE(mapToJsonText({}), QStringLiteral("{\n}\n"));
}

void TstMessageFormat::textToMap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap progress{{"code", "downloadProgress"}, {"received", 10.0}, {"total", 20.0}};
    QTest::newRow("indented object") << mapToJsonText(progress) << progress;
    QTest::newRow("compact object on one line")
        << QString::fromUtf8(
               QJsonDocument(QJsonObject::fromVariantMap(progress)).toJson(QJsonDocument::Compact))
        << progress;
    // No "code" member is required; any single object is read, with its number coming back as a
    // double.
    QTest::newRow("object without code") << "{\"a\":1}" << QVariantMap{{"a", 1.0}};
    // Unreadable text, truncated or trailing text, arrays and the registration text all give an
    // empty map rather than an error.
    QTest::newRow("not JSON") << "hello" << QVariantMap();
    QTest::newRow("truncated object") << "{\"code\": \"x\"" << QVariantMap();
    QTest::newRow("trailing garbage") << "{\"code\": \"x\"} tail" << QVariantMap();
    QTest::newRow("array") << "[1, 2, 3]" << QVariantMap();
    QTest::newRow("array of objects") << "[{\"code\": \"x\"}]" << QVariantMap();
    QTest::newRow("empty text") << "" << QVariantMap();
    QTest::newRow("registration text") << "worker|1" << QVariantMap();
}

void TstMessageFormat::textToMap()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, expected);
    QCOMPARE(jsonTextToMap(text), expected);
}

void TstMessageFormat::registrationText()
{
    // The flag defaults to 1 when it is left out.
    QCOMPARE(::registrationText("worker"), QStringLiteral("worker|1"));
    QCOMPARE(::registrationText("DownLoadProcess_3", 0), QStringLiteral("DownLoadProcess_3|0"));
}

void TstMessageFormat::parseRegistration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<int>("expectedFlag");

    QTest::newRow("worker|1") << "worker|1" << true << "worker" << 1;
    // Any text with exactly one bar is accepted: a flag that is not a number or is empty reads as
    // 0, and the name is kept with its spaces.
    QTest::newRow("flag not a number") << "worker|x" << true << "worker" << 0;
    QTest::newRow("empty name") << "|1" << true << "" << 1;
    QTest::newRow("empty flag") << "worker|" << true << "worker" << 0;
    QTest::newRow("name kept as written") << " Worker |7" << true << " Worker " << 7;
    // No bar, or more than one bar, is refused.
    QTest::newRow("no bar") << "worker" << false << "" << 0;
    QTest::newRow("three fields") << "a|b|c" << false << "" << 0;
    QTest::newRow("three fields, two empty") << "a||" << false << "" << 0;
    QTest::newRow("empty text") << "" << false << "" << 0;
}

void TstMessageFormat::parseRegistration()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QString name;
    // The flag starts at -1 so a parse that never sets it would show up in an accepted row.
    int flag = -1;
    QCOMPARE(parseRegistrationText(text, &name, &flag), accepted);
    if (accepted) {
        QFETCH(QString, expectedName);
        QFETCH(int, expectedFlag);
        QCOMPARE(name, expectedName);
        QCOMPARE(flag, expectedFlag);
    }
}

void TstMessageFormat::serverUrl_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("5290") << 5290 << "ws://127.0.0.1:5290";
    QTest::newRow("short port, no padding") << 80 << "ws://127.0.0.1:80";
    QTest::newRow("highest port") << 65535 << "ws://127.0.0.1:65535";
    // Port 0 is not refused; it is only formatted.
    QTest::newRow("not listening") << 0 << "ws://127.0.0.1:0";
}

void TstMessageFormat::serverUrl()
{
    QFETCH(int, port);
    QFETCH(QString, url);
    QCOMPARE(serverUrlForPort(static_cast<quint16>(port)), url);
}

void TstMessageFormat::launchArguments_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("expected");
    const QString url = "ws://127.0.0.1:5290";
    // Trailing empty extras are dropped, but an empty one before a non-empty one is kept, so each
    // extra keeps its position, e.g. ("", "", "five") gives five entries.
    QTest::newRow("no extra arguments") << QStringList{"", "", ""} << QStringList{"worker", url};
    QTest::newRow("only the fifth") << QStringList{"", "", "five"}
                                    << QStringList{"worker", url, "", "", "five"};
    QTest::newRow("only the third") << QStringList{"three", "", ""}
                                    << QStringList{"worker", url, "three", "", ""};
    QTest::newRow("all three") << QStringList{"a", "b", "c"} << QStringList{"worker", url, "a", "b", "c"};
}

void TstMessageFormat::launchArguments()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, expected);
    // The name and the URL always come first, followed by whatever extras are kept.
    QCOMPARE(clientLaunchArguments("worker", "ws://127.0.0.1:5290", extra.at(0), extra.at(1), extra.at(2)),
             expected);
}

QTEST_GUILESS_MAIN(TstMessageFormat)
#include "tst_messageformat.moc"
