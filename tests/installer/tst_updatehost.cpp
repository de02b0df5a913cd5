/*
 * Runs the update-host executable from the test's own folder against the scripted updater and
 * checks it from outside: the messages it forwards, the timestamped report lines on its standard
 * output, the status lines on its standard error and its exit code. Each test starts the host
 * through startHost, which picks the scripted updater's behaviour with the SCRIPTED_UPDATER_MODE
 * environment variable. It then waits for the process to end and parses standard output with
 * reports, from which receivedMessage picks out a message the updater received. initTestCase must
 * run first, since it fills the two program paths that startHost uses.
 */
#include "testenv.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// update-host against a scripted stand-in for the updater (scripted_updater): what it sends, how
// it prints the reports, and every way a run ends with its exit code.
class TestUpdateHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messagesToTheUpdater_data();
    void messagesToTheUpdater();
    void builtInStyleCoversEveryKeyTheDialogsRead();
    void endings_data();
    void endings();
    void refusesToStart_data();
    void refusesToStart();

private:
    // One parsed line of standard output: the code word after the timestamp and the JSON object
    // after it, as a map; a line that does not match keeps its whole text in code behind a
    // "malformed: " prefix and an empty map, so a comparison of codes shows it.
    struct Report
    {
        QString code;
        QVariantMap members;
    };

    void startHost(QProcess& host, const QString& mode, const QStringList& options) const;
    static QList<Report> reports(const QByteArray& output);
    static QVariantMap receivedMessage(const QList<Report>& reports, const QString& code);

    // Its root() folder holds the style file written by messagesToTheUpdater_data.
    TestEnvironment m_env;
    QString m_host;
    QString m_updater;
};

void TestUpdateHost::initTestCase()
{
    // Both programs are looked up next to the test binary; a missing or non-executable one fails
    // the case here, with its path as the message, instead of as a failed start later.
    m_host = QCoreApplication::applicationDirPath() + "/update-host";
    m_updater = QCoreApplication::applicationDirPath() + "/scripted_updater";
    QVERIFY2(QFileInfo(m_host).isExecutable(), qPrintable(m_host));
    QVERIFY2(QFileInfo(m_updater).isExecutable(), qPrintable(m_updater));
}

void TestUpdateHost::startHost(QProcess& host, const QString& mode, const QStringList& options) const
{
    // The mode is added to a copy of the system environment, so it reaches the scripted updater
    // only through the host passing its environment on to the child it launches.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SCRIPTED_UPDATER_MODE", mode);
    host.setProcessEnvironment(environment);
    // The caller's options follow --updater; nothing waits here, each caller waits for the process
    // itself.
    host.start(m_host, QStringList{"--updater", m_updater} + options);
}

QList<TestUpdateHost::Report> TestUpdateHost::reports(const QByteArray& output)
{
    // A report line is a time of day with milliseconds, a code without spaces and a JSON object
    // reaching to the end of the line, e.g. "12:03:04.567 isForceupdate {"value":"1"}" gives code
    // isForceupdate and members {value: "1"}.
    static const QRegularExpression line("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (\\S+) (\\{.*\\})$");
    QList<Report> result;
    // Empty lines are skipped, so a trailing newline adds no malformed entry.
    for (const QString& text : QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) {
            result.append({"malformed: " + text, {}});
            continue;
        }
        // Invalid JSON between the braces gives an empty map, not a failure, since the null
        // document from fromJson has an empty object().
        result.append(
            {match.captured(1), QJsonDocument::fromJson(match.captured(2).toUtf8()).object().toVariantMap()});
    }
    return result;
}

// Scans in order and returns the message member of the first "received" report whose message code
// matches; with no match it returns an empty map, which the comparisons below then fail on.
QVariantMap TestUpdateHost::receivedMessage(const QList<Report>& reports, const QString& code)
{
    for (const Report& report : reports) {
        const QVariantMap message = report.members.value("message").toMap();
        if (report.code == "received" && message.value("code") == code)
            return message;
    }
    return {};
}

// Two rows: no options, where setUpdate must hold the host's defaults and setStyle no font, and
// every option set, where each option must show up under its setUpdate key or in setStyle.
void TestUpdateHost::messagesToTheUpdater_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QVariantMap>("setUpdate");
    QTest::addColumn<QVariantMap>("style");
    QTest::addColumn<QVariant>("font");

    // The whole map is compared, so keys missing here, such as packageType and installTimeout,
    // must be missing from the sent message too.
    QTest::newRow("defaults") << QStringList()
                              << QVariantMap{{"code", "setUpdate"},
                                             {"copyInstallPath", ""},
                                             {"strLang", "en"},
                                             {"strPid", "2834"},
                                             {"strPlatForm", "win"},
                                             {"strVersion", "1.0.0"},
                                             {"strServerAddr", "http://127.0.0.1:8080/update"},
                                             {"isMandatoryCheck", false},
                                             {"isDirectInstallation", false},
                                             {"exePath", ""},
                                             {"isCheck", false}}
                              << QVariantMap() << QVariant();

    // The style file is written at data time so it exists when the row runs; its gradient colour
    // and radius must reach the updater unchanged as the style member of setStyle.
    const QString styleFile = m_env.root() + "/style.json";
    QFile file(styleFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"对话框背景颜色": "#111111,#222222,vertical", "对话框边框圆角": 8})");
    file.close();
    // JSON numbers come back as doubles through toVariantMap, so --install-timeout 1234 is
    // expected as 1234.0 and the radius 8 as 8.0, while --pid stays the string "77"; strLang takes
    // --update-language fr, not --language de.
    QTest::newRow("every option set")
        << QStringList{"--language",
                       "de",
                       "--server",
                       "http://127.0.0.1:1/update",
                       "--pid",
                       "77",
                       "--platform",
                       "linux",
                       "--installed-version",
                       "2.3.4.5",
                       "--package-type",
                       "full",
                       "--update-language",
                       "fr",
                       "--mandatory-check",
                       "--direct-installation",
                       "--visible-check",
                       "--exe-path",
                       "/opt/p/app",
                       "--install-timeout",
                       "1234",
                       "--copy-path",
                       "/tmp/copy",
                       "--font",
                       "Noto Sans",
                       "--style",
                       styleFile}
        << QVariantMap{{"code", "setUpdate"},      {"copyInstallPath", "/tmp/copy"},
                       {"strLang", "fr"},          {"strPid", "77"},
                       {"strPlatForm", "linux"},   {"strVersion", "2.3.4.5"},
                       {"packageType", "full"},    {"strServerAddr", "http://127.0.0.1:1/update"},
                       {"isMandatoryCheck", true}, {"isDirectInstallation", true},
                       {"exePath", "/opt/p/app"},  {"installTimeout", 1234.0},
                       {"isCheck", true}}
        << QVariantMap{{"对话框背景颜色", "#111111,#222222,vertical"}, {"对话框边框圆角", 8.0}}
        << QVariant("Noto Sans");
}

void TestUpdateHost::messagesToTheUpdater()
{
    QFETCH(QStringList, options);
    QFETCH(QVariantMap, setUpdate);
    QFETCH(QVariantMap, style);
    QFETCH(QVariant, font);

    QProcess host;
    // In report mode the updater ends the run by asking to close, so the host must end by itself
    // within 20 s.
    startHost(host, "report", options);
    QVERIFY(host.waitForFinished(20000));
    const QByteArray errors = host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    // The stand-in exits with 7 when its connection is closed: the host passes that on.
    QCOMPARE(host.exitCode(), 7);

    const QList<Report> lines = reports(host.readAllStandardOutput());
    QStringList codes;
    for (const Report& report : lines)
        codes << report.code;
    // The two received lines are looked up by code below, so their order between themselves is not
    // checked; the three reports must follow them in this order.
    QCOMPARE(codes, (QStringList{"received", "received", "isUpdateReminder", "isForceupdate", "closeApp"}));
    // Report values are strings, "true" and "1", not JSON booleans or numbers; closeApp carries no
    // members.
    QCOMPARE(lines.at(2).members, (QVariantMap{{"value", "true"}}));
    QCOMPARE(lines.at(3).members, (QVariantMap{{"value", "1"}}));
    QCOMPARE(lines.at(4).members, QVariantMap());
    QVERIFY2(errors.contains("closing the connection (the updater asked to close)"), errors.constData());

    QCOMPARE(receivedMessage(lines, "setUpdate"), setUpdate);
    const QVariantMap setStyle = receivedMessage(lines, "setStyle");
    // The defaults row expects an empty style, so the built-in style is not compared here;
    // builtInStyleCoversEveryKeyTheDialogsRead checks it.
    if (!style.isEmpty())
        QCOMPARE(setStyle.value("style").toMap(), style);
    // The defaults row has an invalid font, so setStyle must then have no font key at all.
    QCOMPARE(setStyle.contains("font"), font.isValid());
    if (font.isValid())
        QCOMPARE(setStyle.value("font"), font);
}

// Runs the host with no options and checks the built-in style it sends: every listed key, the two
// fixed keys, and nothing else.
void TestUpdateHost::builtInStyleCoversEveryKeyTheDialogsRead()
{
    QProcess host;
    startHost(host, "report", {});
    QVERIFY(host.waitForFinished(20000));
    const QVariantMap style =
        receivedMessage(reports(host.readAllStandardOutput()), "setStyle").value("style").toMap();

    const QStringList colourKeys{
        "对话框背景颜色",    "对话框边框颜色",    "对话框边框投影颜色", "标题栏颜色",
        "标题颜色",          "分割线颜色",        "内容颜色",           "副标题颜色",
        "文本内容颜色",      "文本框背景颜色",    "文本框边框颜色",     "滚动条手柄颜色",
        "滚动条背景颜色",    "进度条背景颜色",    "进度条边框颜色",     "进度条填充块颜色",
        "按钮普通-背景颜色", "按钮普通-边框颜色", "按钮普通-文字颜色",  "按钮高亮-背景颜色",
        "按钮高亮-边框颜色", "按钮高亮-文字颜色", "按钮悬浮-背景颜色",  "按钮悬浮-边框颜色",
        "按钮悬浮-文字颜色", "按钮选中-背景颜色", "按钮选中-边框颜色",  "按钮选中-文字颜色"};
    for (const QString& key : colourKeys) {
        QVERIFY2(style.contains(key), qPrintable(key));
        // Plain colours: each one a name the dialogs can paint, no gradient triples.
        QVERIFY2(QColor(style.value(key).toString()).isValid(), qPrintable(key));
    }
    const QStringList radiusKeys{"对话框边框圆角",    "文本框边框圆角",    "进度条边框圆角",
                                 "进度条填充块圆角",  "按钮普通-边框圆角", "按钮高亮-边框圆角",
                                 "按钮悬浮-边框圆角", "按钮选中-边框圆角"};
    for (const QString& key : radiusKeys) {
        bool isNumber = false;
        // toInt with a flag rejects values that are not numbers, and the >= 0 check rejects
        // negative radii.
        QVERIFY2(style.value(key).toInt(&isNumber) >= 0 && isNumber, qPrintable(key));
    }
    QCOMPARE(style.value("等待图标文件路径"), QVariant("qrc:/img/loading@2x.png"));
    QCOMPARE(style.value("是否开启旋转动画"), QVariant(true));
    // The size check fails on any extra key: 28 colour keys plus 8 radius keys plus the two fixed
    // ones gives 38.
    QCOMPARE(style.size(), colourKeys.size() + radiusKeys.size() + 2);
}

// Each row gives the updater's mode, the host's options, whether to send SIGTERM, and the expected
// exit code and status line: 0 when the host closes the connection, 5 passed on when the updater
// quits first, 4 when it must be killed.
void TestUpdateHost::endings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("terminate");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("statusLine");

    QTest::newRow("closed after the given seconds") << "quiet" << QStringList{"--close-after", "1"} << false
                                                    << 0 << "closing the connection (1 s have passed)";
    QTest::newRow("closed on SIGTERM")
        << "quiet" << QStringList() << true << 0 << "closing the connection (stopped by a signal)";
    QTest::newRow("updater quits by itself")
        << "self-quit" << QStringList() << false << 5 << "the updater exited with code 5";
    QTest::newRow("updater stays after the close")
        << "stubborn" << QStringList() << false << 4
        << "the updater did not end within 5000 ms after the connection closed; killing it";
}

void TestUpdateHost::endings()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, options);
    QFETCH(bool, terminate);
    QFETCH(int, exitCode);
    QFETCH(QString, statusLine);

    QProcess host;
    startHost(host, mode, options);
    QByteArray errors;
    if (terminate) {
        // SIGTERM is sent only after standard error shows "registered", not during start-up;
        // errors keeps all text read so far for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT((errors += host.readAllStandardError()).contains("registered"), 10000);
        host.terminate();
    }
    QVERIFY(host.waitForFinished(20000));
    errors += host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    // The SIGTERM row still expects a normal exit with code 0, so the host must handle the signal
    // and close the connection itself.
    QCOMPARE(host.exitCode(), exitCode);
    QVERIFY2(errors.contains(statusLine.toUtf8()), errors.constData());

    // Whatever the ending, the updater does not outlive its host.
    const QRegularExpressionMatch pid =
        QRegularExpression("\\(pid (\\d+)\\)").match(QString::fromUtf8(errors));
    QVERIFY(pid.hasMatch());
    // Signal 0 only tests whether the process exists; kill failing means the updater pid taken
    // from the "(pid N)" text is gone.
    QVERIFY(::kill(static_cast<pid_t>(pid.captured(1).toLongLong()), 0) != 0);
}

// Bad arguments, including an unreadable style file, end with exit code 2; an updater that is not
// an executable file ends with 3.
void TestUpdateHost::refusesToStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("port not a number") << QStringList{"--port", "abc"} << 2 << "--port wants a number";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "Unknown option 'frobnicate'";
    QTest::newRow("style file missing") << QStringList{"--style", "/nonexistent/style.json"} << 2
                                        << "cannot read the style file \"/nonexistent/style.json\"";
    QTest::newRow("updater missing") << QStringList{"--updater", "/nonexistent/Update"} << 3
                                     << "the updater \"/nonexistent/Update\" is not an executable file";
}

void TestUpdateHost::refusesToStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QProcess host;
    // Started without startHost, so no --updater is added and only the host's own argument checks
    // are exercised; the exit status is not checked, only the code and message.
    host.start(m_host, arguments);
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitCode(), exitCode);
    const QByteArray errors = host.readAllStandardError();
    QVERIFY2(errors.contains(message.toUtf8()), errors.constData());
}

QTEST_GUILESS_MAIN(TestUpdateHost)
#include "tst_updatehost.moc"
