#include "filetext.h"
#include "referenceserver.h"
#include "testhost.h"
#include "updaterrun.h"
#include "virtualdisplay.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include "messagetipbase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The road with the keyboard alone: the real updater in a virtual display, with the test host
// and the reference server, driven by key presses where the keyboard focus is (xdotool, the way a
// person types) and never a click. The pointer is kept in a corner, so no key reaches a dialog
// for being under the pointer: each dialog must take the keyboard itself when it opens.
class TestWorkflowKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offerToLauncherWithKeysAlone();
    void strayReturnLeavesAnUnaskedOffer();
    void retryBoxQuitsWithTabAndSpace();

private:
    // Writes the package the server offers: a script that notes that it ran.
    QString writeInstaller(const QString& marker);
    bool startServer(ReferenceServer& server, const QVariantMap& description);

    VirtualDisplay m_display;
    QString m_packagesDir;
};

void TestWorkflowKeyboard::initTestCase()
{
    QVERIFY(QFileInfo(UpdaterRun::programPath()).isExecutable());
    if (!VirtualDisplay::toolsAvailable())
        QSKIP("Xvfb and xdotool are needed to drive the real dialogs");
    QVERIFY(m_display.start());
    // For the updater this test starts; the test itself keeps the offscreen platform.
    qputenv("DISPLAY", m_display.name().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    m_display.movePointer(0, 0);
    m_packagesDir = QDir::homePath() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
}

QString TestWorkflowKeyboard::writeInstaller(const QString& marker)
{
    QFile file(m_packagesDir + "/setup.exe");
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QString("#!/bin/sh\necho installed >> '%1'\n").arg(marker).toUtf8());
    return file.fileName();
}

bool TestWorkflowKeyboard::startServer(ReferenceServer& server, const QVariantMap& description)
{
    return server.start(
        {"--description", writeDescription(QDir::homePath(), description), "--packages", m_packagesDir});
}

// Offer, Enter: the download with its progress box; completion box, Enter: the launcher runs the
// package and the host is asked to close.
void TestWorkflowKeyboard::offerToLauncherWithKeysAlone()
{
    const QString marker = QDir::homePath() + "/installed.txt";
    QVERIFY(!writeInstaller(marker).isEmpty());
    ReferenceServer server;
    QVERIFY(startServer(server, offeredUpdate("2.0.1")));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));

    // The update box (670 x 430) opens with the keyboard on "Update"; unasked, it takes Return
    // once it has been up for a moment.
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 670, 430, 20000),
             qPrintable(run.log().right(2000)));
    QElapsedTimer offerSeen;
    offerSeen.start();
    QVERIFY(waitOutUnaskedKeyGuard(offerSeen));
    QVERIFY(m_display.pressKeys({"Return"}));

    // The progress box, then the completion box (530 x 210), again with the keyboard on it.
    QVERIFY(run.waitForLog("[in]:MainWindow::showDownloadMessageBox------1", 20000));
    QVERIFY(run.waitForLog("[in]:MainWindow::showContinueMessageBox------2", 30000));
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 10000),
             qPrintable(run.log().right(2000)));
    QVERIFY(m_display.pressKeys({"Return"}));

    // "Continue": the launcher is started, runs the package, and the host is asked to close.
    QVERIFY(run.waitForLog("[in]:MainWindow::showContinueMessageBox------3", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(host.codes().contains("closeApp"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(textOfFile(marker), QString("installed\n"), 20000);
    host.closeConnection();
    QVERIFY(run.waitForExit(10000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(host.codes(), (QStringList{"isUpdateReminder", "updateOutcome", "closeApp"}));
    QCOMPARE(takeLauncherOutcome(20000), QString("installed"));
    QVERIFY(server.stop());
}

// A package whose digest does not match opens the retry box with the keyboard on "Retry"; one
// Tab reaches "Quit", and Space takes it: no second download, the run ends.
void TestWorkflowKeyboard::retryBoxQuitsWithTabAndSpace()
{
    const QString marker = QDir::homePath() + "/never-installed.txt";
    QVERIFY(!writeInstaller(marker).isEmpty());
    QVariantMap description = offeredUpdate("2.0.2");
    description.insert("MD5", "0123456789abcdef0123456789abcdef");
    ReferenceServer server;
    QVERIFY(startServer(server, description));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));

    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 670, 430, 20000),
             qPrintable(run.log().right(2000)));
    QElapsedTimer offerSeen;
    offerSeen.start();
    QVERIFY(waitOutUnaskedKeyGuard(offerSeen));
    QVERIFY(m_display.pressKeys({"Return"}));
    QVERIFY(run.waitForLog("[in]:MainWindow::onShowReDownloadBox------1", 30000));
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 10000),
             qPrintable(run.log().right(2000)));
    QVERIFY(m_display.pressKeys({"Tab", "space"}));

    // "Quit" ends the run a few seconds later, without a second download.
    QVERIFY(run.waitForExit(20000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(run.log().contains("[in]:MainWindow::onForceupdate_Cancel"));
    QTRY_COMPARE(host.codes(), (QStringList{"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("packageRefused"));
    QCOMPARE(server.requestLines().filter(QRegularExpression("^GET /packages/setup.exe ")).size(), 1);
    QVERIFY(!QFile::exists(marker));
    QVERIFY(server.stop());
}

// A silent check's offer pops up while the person types elsewhere: a Return 200 ms after it
// appears is one meant for another window and does nothing; 1.2 s after, it is an answer, and
// the update starts.
void TestWorkflowKeyboard::strayReturnLeavesAnUnaskedOffer()
{
    QVERIFY(!writeInstaller(QDir::homePath() + "/stray-installed.txt").isEmpty());
    ReferenceServer server;
    QVERIFY(startServer(server, offeredUpdate("2.0.5")));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));

    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 670, 430, 20000),
             qPrintable(run.log().right(2000)));
    QElapsedTimer seen;
    seen.start();
    QVERIFY(QTest::qWaitFor([&] { return seen.elapsed() >= 200; }, 5000));
    QVERIFY(m_display.pressKeys({"Return"}));
    // It appeared with its first paint after it was made, as its log tells: the Return came
    // well within its first second on screen.
    const QString log = run.log();
    const int made = log.indexOf("[in]:MainWindow::showUpdateInfoBox------1");
    const int painted = log.indexOf("[in]:QuickWidget::paintEvent", made);
    QVERIFY2(made >= 0 && painted > made, qPrintable(log.right(2000)));
    const QString paintLine = log.left(painted).section('\n', -1);
    const QDateTime appearedAt = QDateTime::fromString(paintLine.left(23), "yyyy-MM-dd hh:mm:ss.zzz");
    QVERIFY2(appearedAt.isValid(), qPrintable(paintLine));
    const qint64 typedAfterMs = appearedAt.msecsTo(QDateTime::currentDateTime());
    QVERIFY2(typedAfterMs < MessageTipBase::unsolicitedKeyGuardMs,
             qPrintable(QString("Return typed %1 ms after the offer appeared; too late to show the guard")
                            .arg(typedAfterMs)));

    // Nothing happens: no download, and the offer keeps the keyboard.
    QVERIFY(QTest::qWaitFor([&] { return seen.elapsed() >= 1200; }, 5000));
    QVERIFY2(!run.log().contains("[in]:MainWindow::showDownloadMessageBox"),
             qPrintable(run.log().right(2000)));
    QCOMPARE(server.requestLines().filter(QRegularExpression("^GET /packages/")).size(), 0);
    QVERIFY(m_display.waitForFocusedWindow(run.processId(), 670, 430, 1000));

    // 1.2 s after it appeared, Return is an answer: the download starts.
    QVERIFY(m_display.pressKeys({"Return"}));
    QVERIFY2(run.waitForLog("[in]:MainWindow::showDownloadMessageBox------1", 10000),
             qPrintable(run.log().right(2000)));
    host.closeConnection();
    QVERIFY(run.waitForExit(10000));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(server.stop());
}

WORKFLOW_TEST_MAIN(TestWorkflowKeyboard)
#include "tst_workflow_keyboard.moc"
