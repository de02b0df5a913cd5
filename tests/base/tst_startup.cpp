// Runs the real updater program with short and full command lines.
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <memory>

// Starts the Update program found beside the test binary, each time with a fresh test environment,
// and judges a run by its exit code and by what it left in the log folder below that environment's
// cache folder.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void fewerThanFiveArgumentsReturnMinusOne_data();
    void fewerThanFiveArgumentsReturnMinusOne();
    void fiveArgumentsStartAndWriteTheLog();

private:
    QString logDir() const { return m_env->cacheDir() + "/Update/log/Update"; }
    std::unique_ptr<TestEnvironment> m_env;
};

// Qt Test calls init before every test function, so each test gets its own TestEnvironment, which
// replaces the one before.
void TestStartup::init()
{
    m_env = std::make_unique<TestEnvironment>();
}

void TestStartup::fewerThanFiveArgumentsReturnMinusOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    // Four arguments, one short of the five that fiveArgumentsStartAndWriteTheLog passes.
    QTest::newRow("four") << QStringList{"Update", "ws://127.0.0.1:1", "en", "Org"};
}

void TestStartup::fewerThanFiveArgumentsReturnMinusOne()
{
    QFETCH(QStringList, arguments);
    QProcess updater;
    updater.start(QCoreApplication::applicationDirPath() + "/Update", arguments);
    QVERIFY(updater.waitForFinished(20000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 255); // -1 as the system reports it
    // Passes whether the log folder was never created or exists without files: in both cases no
    // log was written.
    QVERIFY(!QDir(logDir()).exists() || QDir(logDir()).entryList(QDir::Files).isEmpty());
}

void TestStartup::fiveArgumentsStartAndWriteTheLog()
{
    // A port that nobody listens on: the updater cannot reach its host and ends by itself.
    QTcpServer probe;
    // Port 0 is asked for, so the system picks a free loopback port; reading it and closing the
    // listener leaves a port that nothing listens on.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess updater;
    updater.start(QCoreApplication::applicationDirPath() + "/Update",
                  {"Update", QString("ws://127.0.0.1:%1").arg(port), "xx", "TestOrg", "TestApp"});
    QVERIFY(updater.waitForFinished(30000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);

    // The filter keeps only the updater's own log files, and exactly one must be there.
    const QStringList logs = QDir(logDir()).entryList({"Update_Log_*"}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    // The name must be "Update_Log_", exactly 14 digits and ".log"; 13 or 15 digits fail.
    QVERIFY(QRegularExpression("^Update_Log_\\d{14}\\.log$").match(logs.first()).hasMatch());
    QFile log(logDir() + "/" + logs.first());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // On failure the whole log text is printed, so the missing entry can be looked for.
    QVERIFY2(text.contains("[in]:MainWindow::MainWindow"), qPrintable(text));
    QVERIFY2(text.contains("[in]:MainWindow::createProxyClient"), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
