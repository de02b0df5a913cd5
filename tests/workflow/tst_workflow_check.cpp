// The check phase of the controller: host messages, the silent and the visible check, the
// decision on the answer, the update box, the latest-version tip, the deferred quits and the
// quit when the host goes. Each case runs the controller in the test program, with folders of its
// own, against a test host and the reference update server; a few run the real updater program.
#include "dialogdriver.h"
#include "dialogwatch.h"
#include "globalstyle.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "messagetipbase.h"
#include "referenceserver.h"
#include "testhost.h"
#include "timingslack.h"
#include "updaterrun.h"
#include "workflowcase.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// Name under which the controller registers with the test host.
const QString clientName = "UpdateClient";

// Starts the reference server with the given options. A non-empty description is written to a file
// in the temporary folder and passed with --description; an empty one adds no --description at
// all.
bool startServer(ReferenceServer& server, const QVariantMap& description, const QStringList& options = {})
{
    // The offered package is there, so that the description's "MD5" is a real digest.
    const int packages = options.indexOf("--packages");
    // The folder after "--packages" gets a 4096-byte setup.exe before the server starts, and a
    // failed write fails the start.
    if (packages >= 0 && !writePackage(options.value(packages + 1) + "/setup.exe", 4096))
        return false;
    QStringList arguments = options;
    if (!description.isEmpty())
        arguments << "--description" << writeDescription(QDir::tempPath(), description);
    return server.start(arguments);
}

// Sends the look and the update parameters as soon as the updater has registered.
void sendOnRegistration(TestHost& host, const QVariantMap& setUpdate, qint64* sentAt = nullptr)
{
    // Hands the host both messages to send on registration: setStyle with the sample style first,
    // then the update parameters.
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, setUpdate});
    // The host has sent both by the time it tells of the registration.
    if (sentAt)
        QObject::connect(&host, &TestHost::registered, &host, [sentAt] { *sentAt = LogCapture::now(); });
}

// Uses the shortened timings unless a case passes its own, e.g. MainWindow::Timings() for the
// shipped values.
MainWindow* startController(const TestHost& host, const MainWindow::Timings& timings = shortTimings())
{
    // Like the program's controller, it lives until the run ends; the case deletes it.
    return workflowcase::newController(clientName, host.url(), "en", timings);
}

// Where a check fails: a port nothing listens on, an answer with an error status, or one that is
// not an update description (a web page). The server is started here for the failure it shows.
QString failingAddress(ReferenceServer& server, const QString& failure)
{
    // The server answers with an HTML page given as its description, so the reply arrives but
    // cannot be read as an update.
    if (failure == "unreadable") {
        const QString page = QDir::tempPath() + "/page.html";
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("<html><body>Service temporarily unavailable</body></html>") < 0)
            return QString();
        file.close();
        return server.start({"--description", page}) ? server.updateUrl() : QString();
    }
    // Any other failure is an HTTP status, e.g. "404" → toInt() 404, queued as a fault for the
    // next /update request.
    if (failure != "refused") {
        if (!server.start())
            return QString();
        server.queueFault("/update", ServerFault::status(failure.toInt()));
        return server.updateUrl();
    }
    // "refused": takes a free local port by listening on it, then closes it, so the address points
    // at a port with nothing behind it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QString();
    const QString address = QString("http://127.0.0.1:%1/update").arg(probe.serverPort());
    probe.close();
    return address;
}

// Shared by the visible and the silent failed-check cases, so both see the same four failures.
void failureRows()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("404") << "404";
    QTest::newRow("500") << "500";
    QTest::newRow("unreadable reply") << "unreadable";
}

// Spins a local event loop for ms milliseconds, so the child's queued signals, timers and sockets
// keep being served, unlike a blocking sleep.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestWorkflowCheck : public QObject
{
    Q_OBJECT

private slots:
    // begin() and end() wrap every case, data rows included.
    void init() { workflowcase::begin(); }
    void cleanup() { workflowcase::end(); }
    // Installs log capture once for the program, before any case, so LogCapture::now() and the
    // markers share one clock.
    void initTestCase() { LogCapture::install(); }

    void silentCheckWithoutUpdateQuitsQuietly();
    void visibleCheckWithoutUpdateShowsTheLatestTip_data();
    void visibleCheckWithoutUpdateShowsTheLatestTip();
    void closingTheOfferDeclinesIt_data();
    void closingTheOfferDeclinesIt();
    void declinedVersionInLaterRuns();
    void offerLackingAMemberIsAFailedCheck_data();
    void offerLackingAMemberIsAFailedCheck();
    void offerWithoutReleaseDateShowsNoDate();
    void unansweredVisibleCheckFailsAtTenSeconds();
    void failedVisibleCheckIsShownAtOnce_data();
    void failedVisibleCheckIsShownAtOnce();
    void failedSilentCheckQuitsQuietly_data();
    void failedSilentCheckQuitsQuietly();
    void cancelOnTheBusyBoxQuitsAtOnce();
    void styleAndUnknownMessages_data();
    void styleAndUnknownMessages();
    void programQuitsTwoSecondsAfterSilentNoUpdate();
    void dialogThatCannotLoadEndsTheRun_data();
    void dialogThatCannotLoadEndsTheRun();
    void programEndsWhenTheHostCloses_data();
    void programEndsWhenTheHostCloses();
};

void TestWorkflowCheck::silentCheckWithoutUpdateQuitsQuietly()
{
    ReferenceServer server;
    QVERIFY(startServer(server, {}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    sendOnRegistration(host, parameters.message());
    DialogWatch watch;
    startController(host);

    // runUntilQuit returns the controller's exit code; 15000 ms bounds the wait.
    QCOMPARE(runUntilQuit(15000), 0);
    const qint64 quitAt = LogCapture::now();

    // A wait of 0 accepts only a request the server has already logged.
    QVERIFY(!server.waitForRequest(QRegularExpression("^GET /update\\?.* status=200"), 0).isEmpty());
    QCOMPARE(watch.kinds(), QStringList());
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("noUpdate"));
    // The quit delay is measured from the first onUpdateInfo log line, not from the request.
    const qint64 answeredAt = LogCapture::firstTime("[in]:MainWindow::onUpdateInfo");
    QVERIFY(answeredAt >= 0);
    QVERIFY(LogCapture::contains("[in]:MainWindow::onUpdateInfo------2"));
    // With noUpdateQuitMs from shortTimings, the quit must come no earlier than that delay after
    // the answer and less than 1500 ms beyond it.
    QVERIFY2(quitAt - answeredAt >= shortTimings().noUpdateQuitMs,
             qPrintable(QString::number(quitAt - answeredAt)));
    QVERIFY2(quitAt - answeredAt < shortTimings().noUpdateQuitMs + 1500,
             qPrintable(QString::number(quitAt - answeredAt)));
}

void TestWorkflowCheck::visibleCheckWithoutUpdateShowsTheLatestTip_data()
{
    // The tip shows at most the first three dot-separated parts of the installed version.
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four parts cut to three") << "1.2.3.4"
                                             << "1.2.3";
    QTest::newRow("two parts unchanged") << "1.2"
                                         << "1.2";
    QTest::newRow("three parts unchanged") << "5.0.10"
                                           << "5.0.10";
    // Empty parts count: "1..2.3" splits into "1", "", "2", "3", and the first three give "1..2".
    QTest::newRow("empty parts count") << "1..2.3"
                                       << "1..2";
}

void TestWorkflowCheck::visibleCheckWithoutUpdateShowsTheLatestTip()
{
    QFETCH(QString, installed);
    QFETCH(QString, shown);
    // The answer waits a little, so that the busy box is open a while before the answer closes it.
    ReferenceServer server;
    // The 300 ms delay keeps the busy box open long enough to be seen before the answer closes it.
    QVERIFY(startServer(server, {}, {"--delay", "300"}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.version = installed;
    parameters.isCheck = true;
    sendOnRegistration(host, parameters.message());

    qint64 clickedAt = -1;
    int openWhenTipAppeared = -1;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind != "MessageTipBox")
            return;
        // Expected to be 1: the busy box has closed by the time the tip opens, so only the tip is
        // visible.
        openWhenTipAppeared = visibleDialogs().size();
        clickedAt = LogCapture::now();
        // On the tip the right button is OK, so this click ends the run.
        QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(15000), 0);
    const qint64 quitAt = LogCapture::now();

    QCOMPARE(watch.kinds(), QStringList({"LoadingBox", "MessageTipBox"}));
    const DialogSighting busy = watch.sightings().at(0);
    QCOMPARE(busy.text, QString("Checking for updatable version"));
    QCOMPARE(busy.rightButton, QString("Cancel"));
    const DialogSighting tip = watch.sightings().at(1);
    QCOMPARE(tip.text, QString("Already the latest version"));
    QCOMPARE(tip.text2, "Current version : " + shown);
    QCOMPARE(tip.rightButton, QString("OK"));
    QCOMPARE(tip.leftButton, QString());
    QCOMPARE(openWhenTipAppeared, 1);
    QVERIFY(clickedAt >= 0);
    // Quitting after OK is immediate: well under a second after the click.
    QVERIFY2(quitAt - clickedAt < 1000, qPrintable(QString::number(quitAt - clickedAt)));
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("noUpdate"));
}

void TestWorkflowCheck::closingTheOfferDeclinesIt_data()
{
    // An invalid QVariant means "upgrade_type" is left out of the description.
    QTest::addColumn<QVariant>("upgradeType");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("forceValue");
    // Forced (101): the host hears the reminder, the force flag "1" and Forceupdate_Cancel.
    QTest::newRow("forced (101)") << QVariant(101)
                                  << QStringList{"isUpdateReminder", "isForceupdate", "Forceupdate_Cancel"}
                                  << "1";
    // Optional (100): the reminder and the force flag "0", with no cancel report.
    QTest::newRow("optional (100)") << QVariant(100) << QStringList{"isUpdateReminder", "isForceupdate"}
                                    << "0";
    QTest::newRow("no upgrade_type") << QVariant() << QStringList{"isUpdateReminder"} << QString();
}

void TestWorkflowCheck::closingTheOfferDeclinesIt()
{
    QFETCH(QVariant, upgradeType);
    QFETCH(QStringList, reports);
    QFETCH(QString, forceValue);
    QVariantMap description = offeredUpdate("2.0.0");
    // Only a valid value is inserted, so the last row sends a description without "upgrade_type".
    if (upgradeType.isValid())
        description.insert("upgrade_type", upgradeType);
    ReferenceServer server;
    QVERIFY(startServer(server, description, {"--packages", QDir::tempPath()}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    sendOnRegistration(host, parameters.message());

    qint64 clickedAt = -1;
    QString versionShown;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind != "UpdateInfoBox")
            return;
        versionShown = documentProperty(dialog, "strVersionText").toString();
        clickedAt = LogCapture::now();
        // The left button closes the offer, which declines the version.
        QVERIFY(dialogdriver::clickItem(dialog, "buttonLeft"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(15000), 0);
    const qint64 quitAt = LogCapture::now();

    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox"}));
    QCOMPARE(versionShown, QString("2.0.0"));
    // Every row ends with the updateOutcome report after its own reports.
    QCOMPARE(host.codes(), reports + QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("declined"));
    // The first report, isUpdateReminder, carries the value "true".
    QCOMPARE(host.messages().at(0).value("value").toString(), QString("true"));
    // A null forceValue marks the row without isForceupdate, so the second message is not checked.
    if (!forceValue.isNull())
        QCOMPARE(host.messages().at(1).value("value").toString(), forceValue);
    // Declining stores the offered version under "Version" in the settings that later runs read
    // back.
    QCOMPARE(QSettings(testOrganization, testApplication).value("Version").toString(), QString("2.0.0"));
    QVERIFY(LogCapture::contains("[in]:MainWindow::showUpdateInfoBox-------2"));
    // Closing the offer quits after closeQuitMs from shortTimings, and less than 1500 ms beyond
    // it.
    QVERIFY2(quitAt - clickedAt >= shortTimings().closeQuitMs,
             qPrintable(QString::number(quitAt - clickedAt)));
    QVERIFY2(quitAt - clickedAt < shortTimings().closeQuitMs + 1500,
             qPrintable(QString::number(quitAt - clickedAt)));
}

void TestWorkflowCheck::declinedVersionInLaterRuns()
{
    QVariantMap description = offeredUpdate("3.1.0");
    // Forced (101), so the decline is remembered and later runs get the reminder without the
    // offer.
    description.insert("upgrade_type", 101);
    ReferenceServer server;
    QVERIFY(startServer(server, description, {"--packages", QDir::tempPath()}));
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();

    // First run: the user closes the offer, which declines the version.
    TestHost firstHost;
    QVERIFY(firstHost.listen());
    sendOnRegistration(firstHost, parameters.message());
    // Declines the offer in the first run by clicking its left button.
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonLeft"));
    });
    startController(firstHost);
    QCOMPARE(runUntilQuit(15000), 0);
    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox"}));

    // Second run, a new process reading the setting back: no offer, the reminder all the same,
    // and the quit after the shipped five seconds.
    TestHost secondHost;
    QVERIFY(secondHost.listen());
    // The second run is the real updater program in a process of its own, reading the same
    // settings.
    UpdaterRun second;
    qint64 remindedAt = -1;
    // The reminder time is taken on the run's own clock, so it can be compared with exitedAt().
    connect(&secondHost, &TestHost::messageReceived, &secondHost, [&](const QVariantMap& message) {
        if (message.value("code") == "isUpdateReminder")
            remindedAt = second.elapsed();
    });
    sendOnRegistration(secondHost, parameters.message());
    QVERIFY(second.start(secondHost.url(), testOrganization, testApplication));
    QVERIFY(second.waitForExit(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // QTRY_COMPARE waits, since the host may still be reading the updater's last report after the
    // exit.
    QTRY_COMPARE(secondHost.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(secondHost.messages()), QString("declined"));
    QVERIFY(second.log().contains("该版本已经强更新提示过了"));
    QVERIFY(second.log().contains("[in]:MainWindow::onUpdateInfo-------1"));
    QVERIFY(!second.log().contains("[in]:MainWindow::showUpdateInfoBox------1"));
    // The second run must quit at least 5000 ms after the reminder and less than 7000 ms after it.
    QVERIFY2(second.exitedAt() - remindedAt >= 5000,
             qPrintable(QString::number(second.exitedAt() - remindedAt)));
    QVERIFY2(second.exitedAt() - remindedAt < 7000,
             qPrintable(QString::number(second.exitedAt() - remindedAt)));

    // Third run: a check the user asked for offers the declined version again.
    TestHost thirdHost;
    QVERIFY(thirdHost.listen());
    // The same parameters, now as a check the user asked for, which brings the declined offer
    // back.
    parameters.isCheck = true;
    sendOnRegistration(thirdHost, parameters.message());
    UpdaterRun third;
    QVERIFY(third.start(thirdHost.url(), testOrganization, testApplication));
    QVERIFY(third.waitForLog("[in]:MainWindow::showUpdateInfoBox------1", 15000));
    QTRY_COMPARE(thirdHost.codes(), QStringList({"isUpdateReminder", "isForceupdate"}));
    // The third run waits on the offer; closing the host's connection must end it within 5
    // seconds.
    thirdHost.closeConnection();
    QVERIFY(third.waitForExit(5000));
    QCOMPARE(third.exitCode(), 0);
}

void TestWorkflowCheck::offerLackingAMemberIsAFailedCheck_data()
{
    QTest::addColumn<QString>("member");
    // A null value means the member is removed; any other value replaces it.
    QTest::addColumn<QVariant>("value"); // null: the member is left out
    QTest::addColumn<bool>("isCheck");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no Version, silent") << "Version" << QVariant() << false << "no usable \"Version\"";
    QTest::newRow("no Version, visible") << "Version" << QVariant() << true << "no usable \"Version\"";
    // Two spaces are a value, not a null, so "Version" is kept but blank.
    QTest::newRow("blank Version") << "Version" << QVariant("  ") << true << "no usable \"Version\"";
    QTest::newRow("no DownloadURL") << "DownloadURL" << QVariant() << true << "no usable \"DownloadURL\"";
    QTest::newRow("no LanchApplication")
        << "LanchApplication" << QVariant() << true << "no usable \"LanchApplication\"";
    QTest::newRow("no MD5") << "MD5" << QVariant() << true << "no usable \"MD5\"";
    // Without a key the reply's own arguments reach the installer: the same bounds hold, or every
    // hand-off would fail on the system's limit, and a NUL would cut an argument short.
    QVariantList many;
    // 5000 arguments of 8 characters: far more than the 32-argument bound, even though each one is
    // short.
    for (int i = 0; i < 5000; ++i)
        many.append("12345678");
    QTest::newRow("5,000 installer arguments") << "InstallerArguments" << QVariant(many) << true
                                               << "\"InstallerArguments\" holds more than 32 arguments";
    // One argument of 200 × 1024 = 204800 characters, over the 1024-character bound.
    QTest::newRow("an installer argument of 200 KiB")
        << "InstallerArguments" << QVariant(QVariantList{QString(200 * 1024, 'a')}) << true
        << "\"InstallerArguments\" holds an argument longer than 1024 characters";
    // A NUL in the middle of "a\0b" would cut the argument to "a" on the installer's command line.
    QTest::newRow("a NUL in an installer argument")
        << "InstallerArguments" << QVariant(QVariantList{"/S", QString("a") + QChar(0) + "b"}) << false
        << "\"InstallerArguments\" holds an argument with a NUL character";
}

// An answer that offers an update ("NeedUpdate" 1) without what the download needs is no offer:
// nothing is shown with a made-up value, nothing is fetched, and the log names the member.
void TestWorkflowCheck::offerLackingAMemberIsAFailedCheck()
{
    QFETCH(QString, member);
    QFETCH(QVariant, value);
    QFETCH(bool, isCheck);
    QFETCH(QString, logged);
    QVariantMap description = offeredUpdate("2.0.0");
    // QVariant() is null, while "  " and the argument lists are not, so only the left-out rows
    // take the removal branch.
    if (value.isNull())
        description.remove(member);
    else
        description.insert(member, value);
    ReferenceServer server;
    QVERIFY(startServer(server, description, {"--packages", QDir::tempPath()}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = isCheck;
    sendOnRegistration(host, parameters.message());
    // Clicks OK on the failure tip so the visible rows can quit.
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "MessageTipBox")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(15000), 0);

    QVERIFY2(LogCapture::contains("invalid update description: " + logged), qPrintable(logged));
    // A visible check shows the busy box and then the failure tip; a silent one shows nothing.
    if (isCheck) {
        QCOMPARE(watch.kinds(), QStringList({"LoadingBox", "MessageTipBox"}));
        QCOMPARE(watch.sightings().at(1).text, QString("Update check failed!"));
        QCOMPARE(watch.sightings().at(1).text2,
                 QString("The update server did not describe the update completely."));
    } else {
        QCOMPARE(watch.kinds(), QStringList());
    }
    // No offer was shown and no package was requested, so nothing rests on the incomplete
    // description.
    QVERIFY(!LogCapture::contains("[in]:MainWindow::showUpdateInfoBox"));
    QVERIFY(server.requestLines().filter(QRegularExpression("^GET /packages/")).isEmpty());
    // Not an update: no reminder, and the host hears that the check failed.
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
    // The outcome's detail is the logged reason without the "invalid update description: " prefix.
    QCOMPARE(host.messages().last().value("detail").toString(), logged);
}

// The offer shows what the description says and nothing in its place: without "Release Date"
// the version line has no date.
void TestWorkflowCheck::offerWithoutReleaseDateShowsNoDate()
{
    QVariantMap description = offeredUpdate("2.0.0");
    description.remove("Release Date");
    ReferenceServer server;
    QVERIFY(startServer(server, description, {"--packages", QDir::tempPath()}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    sendOnRegistration(host, parameters.message());
    QString versionLine;
    // Starts as "unread" so that a callback that never ran cannot pass for an empty date.
    QString releaseDate = "unread";
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind != "UpdateInfoBox")
            return;
        // The version line belongs to the dialog's host item, so it is looked up there rather than
        // in the dialog itself.
        QQuickItem* line = dialogdriver::item(dialogdriver::hostOf(dialog), "versionLine");
        QVERIFY(line);
        versionLine = line->property("text").toString();
        releaseDate = documentProperty(dialog, "strReleasedDate").toString();
        QVERIFY(dialogdriver::clickItem(dialog, "buttonLeft"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(15000), 0);

    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox"}));
    QCOMPARE(releaseDate, QString());
    // The version is an isolated left-to-right run inside the line.
    QCOMPARE(versionLine, QString("Version : \u20662.0.0\u2069"));
    QVERIFY(!versionLine.contains("Date"));
    // No date text of any kind appears in place of the missing one.
    QVERIFY(!versionLine.contains("2020"));
}

void TestWorkflowCheck::unansweredVisibleCheckFailsAtTenSeconds()
{
    // The answer, an available update, comes two seconds after the shipped ten-second limit.
    ReferenceServer server;
    // A 12000 ms delay answers two seconds after the shipped ten-second limit has already failed
    // the check.
    QVERIFY(
        startServer(server, offeredUpdate("2.0.0"), {"--packages", QDir::tempPath(), "--delay", "12000"}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = true;
    qint64 sentAt = -1;
    // sentAt is set when the host reports registration, by which time it has sent both messages.
    sendOnRegistration(host, parameters.message(), &sentAt);

    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind != "MessageTipBox")
            return;
        // Leave the tip open until the late answer has come and gone.
        QPointer<MessageTipBase> tip = dialog;
        // Once the late answer is logged, waits 300 ms so it is handled before OK closes the tip.
        whenever([] { return LogCapture::contains("[in]:MainWindow::onUpdateInfo"); },
                 [tip] {
                     QTimer::singleShot(300, [tip] {
                         if (tip)
                             QVERIFY(dialogdriver::clickItem(tip, "buttonRight"));
                     });
                 });
    });
    // Default-built Timings keep the shipped values, including the ten-second check limit.
    startController(host, MainWindow::Timings());

    QCOMPARE(runUntilQuit(30000), 0);

    QCOMPARE(watch.kinds(), QStringList({"LoadingBox", "MessageTipBox"}));
    const DialogSighting tip = watch.sightings().at(1);
    QCOMPARE(tip.text, QString("Update check failed!"));
    // The failure tip must open 10000 ms after the parameters were sent, and less than 11500 ms
    // after.
    QVERIFY2(tip.atMs - sentAt >= 10000, qPrintable(QString::number(tip.atMs - sentAt)));
    QVERIFY2(tip.atMs - sentAt < 11500, qPrintable(QString::number(tip.atMs - sentAt)));
    // The late answer is handled only after the tip is up, and it must not replace the tip.
    QVERIFY(LogCapture::firstTime("[in]:MainWindow::onUpdateInfo") > tip.atMs);
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
}

void TestWorkflowCheck::failedVisibleCheckIsShownAtOnce_data()
{
    failureRows();
}

// The shipped ten-second limit runs, so a failure box that comes early comes from the failure.
void TestWorkflowCheck::failedVisibleCheckIsShownAtOnce()
{
    QFETCH(QString, failure);
    ReferenceServer server;
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = failingAddress(server, failure);
    QVERIFY(!parameters.serverAddr.isEmpty());
    parameters.isCheck = true;
    qint64 sentAt = -1;
    sendOnRegistration(host, parameters.message(), &sentAt);

    qint64 clickedAt = -1;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind != "MessageTipBox")
            return;
        clickedAt = LogCapture::now();
        QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    // Shipped timings except for the connect delay, so any failure box that comes early cannot
    // come from the ten-second limit.
    MainWindow::Timings timings;
    timings.connectDelayMs = shortTimings().connectDelayMs;
    startController(host, timings);

    QCOMPARE(runUntilQuit(15000), 0);
    const qint64 quitAt = LogCapture::now();

    QCOMPARE(watch.kinds(), QStringList({"LoadingBox", "MessageTipBox"}));
    const DialogSighting box = watch.sightings().at(1);
    QCOMPARE(box.text, QString("Update check failed!"));
    QCOMPARE(box.text2, QString("Please make sure your network connection is working and try again."));
    QCOMPARE(box.rightButton, QString("OK"));
    QCOMPARE(box.leftButton, QString());
    QVERIFY(sentAt >= 0);
    // Under 2000 ms from sending: the box follows the failure itself, not the timeout.
    QVERIFY2(box.atMs - sentAt < 2000, qPrintable(QString::number(box.atMs - sentAt)));
    // A failed check is never reported as "already the latest version".
    QVERIFY(watch.sightings("MessageTipBox", "Already the latest version").isEmpty());
    QVERIFY(!LogCapture::contains("[in]:MainWindow::onShowHighestVersionTip"));
    QVERIFY(clickedAt >= 0);
    QVERIFY2(quitAt - clickedAt < 1000, qPrintable(QString::number(quitAt - clickedAt)));
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
}

void TestWorkflowCheck::failedSilentCheckQuitsQuietly_data()
{
    failureRows();
}

// Nothing waits for a silent check, so a failed one ends as one that found nothing.
void TestWorkflowCheck::failedSilentCheckQuitsQuietly()
{
    QFETCH(QString, failure);
    ReferenceServer server;
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = failingAddress(server, failure);
    QVERIFY(!parameters.serverAddr.isEmpty());
    sendOnRegistration(host, parameters.message());
    DialogWatch watch;
    startController(host);

    QCOMPARE(runUntilQuit(15000), 0);
    const qint64 quitAt = LogCapture::now();

    QCOMPARE(watch.kinds(), QStringList());
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
    // The silent quit delay runs from the first onErrorInfo log line.
    const qint64 failedAt = LogCapture::firstTime("[in]:MainWindow::onErrorInfo");
    QVERIFY(failedAt >= 0);
    QVERIFY(LogCapture::contains("[in]:MainWindow::onErrorInfo------1"));
    QVERIFY2(quitAt - failedAt >= shortTimings().noUpdateQuitMs,
             qPrintable(QString::number(quitAt - failedAt)));
    // The quit must come between noUpdateQuitMs and noUpdateQuitMs plus kTimingSlackMs after the
    // failure.
    QVERIFY2(quitAt - failedAt < shortTimings().noUpdateQuitMs + kTimingSlackMs,
             qPrintable(QString::number(quitAt - failedAt)));
}

void TestWorkflowCheck::cancelOnTheBusyBoxQuitsAtOnce()
{
    ReferenceServer server;
    // A 3000 ms delay keeps the busy box open long enough to be cancelled before any answer.
    QVERIFY(startServer(server, offeredUpdate("2.0.0"), {"--packages", QDir::tempPath(), "--delay", "3000"}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = true;
    sendOnRegistration(host, parameters.message());

    qint64 clickedAt = -1;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind != "LoadingBox")
            return;
        clickedAt = LogCapture::now();
        // On the busy box the right button is Cancel.
        QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(15000), 0);
    const qint64 quitAt = LogCapture::now();
    QVERIFY(clickedAt >= 0);
    QVERIFY2(quitAt - clickedAt < 1000, qPrintable(QString::number(quitAt - clickedAt)));
    QCOMPARE(watch.kinds(), QStringList({"LoadingBox"}));
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    // Cancelling reports "cancelled", and the delayed offer is never shown.
    QCOMPARE(reportedOutcome(host.messages()), QString("cancelled"));
}

void TestWorkflowCheck::styleAndUnknownMessages_data()
{
    // An invalid QVariant means setStyle carries no "font" key.
    QTest::addColumn<QVariant>("font");
    QTest::newRow("with a font") << QVariant("DejaVu Sans");
    QTest::newRow("without a font") << QVariant();
}

void TestWorkflowCheck::styleAndUnknownMessages()
{
    QFETCH(QVariant, font);
    ReferenceServer server;
    QVERIFY(startServer(server, {}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();

    QVariantMap setStyle{{"code", "setStyle"}, {"style", sampleStyleMap()}};
    if (font.isValid())
        setStyle.insert("font", font);
    // The code has a trailing space, so this message is not setStyle and its style and font must
    // not be applied.
    const QVariantMap decoy{
        {"code", "setStyle "}, {"style", QVariantMap{{"标题颜色", "#FF0000"}}}, {"font", "Decoy"}};
    // Sent in this order on registration: the real setStyle, activateWindow, the decoy, a message
    // without a code, then the parameters. Only the first and the last may take effect.
    connect(&host, &TestHost::registered, &host, [&] {
        host.send(setStyle);
        host.send({{"code", "activateWindow"}});
        host.send(decoy);
        host.send({{"style", QVariantMap{{"分割线颜色", "#00FF00"}}}, {"font", "NoCode"}});
        host.send(parameters.message());
    });
    const QFont fontBefore = QApplication::font();
    DialogWatch watch;
    MainWindow* controller = startController(host);

    QCOMPARE(runUntilQuit(15000), 0);

    if (font.isValid()) {
        QCOMPARE(QApplication::font().family(), QString("DejaVu Sans"));
        // The font family comes from setStyle, with a point size of 12.
        QCOMPARE(QApplication::font().pointSize(), 12);
    } else {
        // Without a font the application font stays exactly as it was before the run.
        QCOMPARE(QApplication::font(), fontBefore);
    }
    const QVariantMap style = GlobalStyle::instance()->getVariants();
    QVERIFY(style.contains("font"));
    // The style always holds "font", as an empty string when setStyle carried none.
    QCOMPARE(style.value("font").toString(), font.isValid() ? font.toString() : QString(""));
    QCOMPARE(style.value("对话框背景颜色_gradientColor1").toString(), QString("#202122"));
    QCOMPARE(style.value("标题栏颜色_orientation").toString(), QString("horizontal"));
    QVERIFY(!style.contains("标题颜色"));
    QVERIFY(!style.contains("分割线颜色"));
    QVERIFY(!style.contains("对话框边框圆角_gradientColor1"));
    // 4 + 2 × 3 + 1 = 11 entries, so neither of the ignored messages added a key.
    QCOMPARE(style.size(), 4 + 2 * 3 + 1);
    // The controller window itself is never shown in a silent run.
    QVERIFY(!controller->isVisible());
    QCOMPARE(watch.kinds(), QStringList());
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("noUpdate"));
}

void TestWorkflowCheck::programQuitsTwoSecondsAfterSilentNoUpdate()
{
    ReferenceServer server;
    QVERIFY(startServer(server, {}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    // The real updater program, so the deferred quit is measured with its shipped timings.
    UpdaterRun run;
    qint64 sentAt = -1;
    connect(&host, &TestHost::registered, &host, [&] {
        host.send(parameters.message());
        // Taken on the run's clock right after the parameters go out, to compare with exitedAt().
        sentAt = run.elapsed();
    });
    QVERIFY(run.start(host.url(), testOrganization, testApplication));
    QVERIFY(run.waitForExit(15000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(sentAt >= 0);
    // The shipped silent quit comes 2000 ms after the parameters, and less than 4000 ms after
    // them.
    QVERIFY2(run.exitedAt() - sentAt >= 2000, qPrintable(QString::number(run.exitedAt() - sentAt)));
    QVERIFY2(run.exitedAt() - sentAt < 4000, qPrintable(QString::number(run.exitedAt() - sentAt)));
    QVERIFY(run.log().contains("[in]:MainWindow::onUpdateInfo------2"));
    // No log marker ending in "------1" appears anywhere, so no dialog path was taken.
    QVERIFY(!run.log().contains("------1"));
    // The updater has ended; its last report is read by the host in this process.
    QTRY_COMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("noUpdate"));
}

void TestWorkflowCheck::dialogThatCannotLoadEndsTheRun_data()
{
    // The first column is the folder path under the import path where Qt looks the module up, e.g.
    // "QtQuick/Controls.2".
    QTest::addColumn<QString>("moduleFolder"); // in the import path, as Qt looks it up
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("isCheck");
    QTest::addColumn<QStringList>("reports");
    // A silent run reaches the offer, so the reminder goes out before the dialog fails to load.
    QTest::newRow("offer without QtQuick.Controls 2")
        << "QtQuick/Controls.2"
        << "QtQuick.Controls" << false << QStringList{"isUpdateReminder", "updateOutcome"};
    // A visible check fails on its busy box first, so only the outcome is reported.
    QTest::newRow("busy box without QtQuick") << "QtQuick.2"
                                              << "QtQuick" << true << QStringList{"updateOutcome"};
}

// A module the dialogs import that is there by name but cannot be loaded, as on a machine where
// its package is broken or half removed: the folder Qt finds first for it (the import path goes
// before Qt's own) names a plugin that does not exist. The real updater then writes why to its
// log, tells the host "uiFailed" and ends with a code that is not 0, instead of showing an empty
// window that nobody can answer.
void TestWorkflowCheck::dialogThatCannotLoadEndsTheRun()
{
    QFETCH(QString, moduleFolder);
    QFETCH(QString, module);
    QFETCH(bool, isCheck);
    QFETCH(QStringList, reports);
    // The imports folder is under the case's own HOME, so it is separate from every other case.
    const QString imports = QDir::homePath() + "/qml-imports";
    QVERIFY(QDir().mkpath(imports + "/" + moduleFolder));
    QFile qmldir(imports + "/" + moduleFolder + "/qmldir");
    QVERIFY(qmldir.open(QIODevice::WriteOnly));
    // The qmldir declares the module but names a plugin that does not exist, so loading it fails.
    QVERIFY(qmldir.write(QString("module %1\nplugin notinstalledplugin\n").arg(module).toUtf8()) > 0);
    qmldir.close();

    ReferenceServer server;
    QVERIFY(startServer(server, offeredUpdate("2.0.0"), {"--packages", QDir::tempPath()}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = isCheck;
    sendOnRegistration(host, parameters.message());
    UpdaterRun run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QML2_IMPORT_PATH is searched before Qt's own imports, so this broken module is found first.
    environment.insert("QML2_IMPORT_PATH", imports);
    run.setEnvironment(environment);
    QVERIFY(run.start(host.url(), testOrganization, testApplication));

    // On a timeout the run's diagnosis goes into the failure message.
    QVERIFY2(run.waitForExit(15000), qPrintable(run.diagnosis()));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    // The exit code is uiFailedExitCode rather than 0, so the host can tell a failed dialog from a
    // normal end.
    QCOMPARE(run.exitCode(), MainWindow::uiFailedExitCode);
    QVERIFY2(run.log().contains("dialog could not be loaded:"), qPrintable(run.log().right(2000)));
    QVERIFY2(run.log().contains("notinstalledplugin"), qPrintable(run.log().right(2000)));
    QTRY_COMPARE(host.codes(), reports);
    QCOMPARE(reportedOutcome(host.messages()), QString("uiFailed"));
    // The outcome's detail names the missing plugin, as the log does.
    QVERIFY(host.messages().last().value("detail").toString().contains("notinstalledplugin"));
    // No update box was ever opened: only the document that failed to load was made.
    QVERIFY(!run.log().contains("What's News:"));
}

void TestWorkflowCheck::programEndsWhenTheHostCloses_data()
{
    QTest::addColumn<bool>("sendUpdate");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("isCheck");
    QTest::addColumn<QStringList>("serverOptions");
    QTest::addColumn<QString>("reached");
    QTest::addColumn<int>("notesBytes");
    // "reached" is the log marker to wait for before closing; the idle row sends no parameters, so
    // the run just stays connected.
    QTest::newRow("idle") << false << false << false << QStringList() << "[in]:MainWindow::createProxyClient"
                          << 0;
    // A 30000 ms delay keeps the busy box open for the whole case.
    QTest::newRow("busy box") << true << true << true << QStringList{"--delay", "30000"}
                              << "[in]:MainWindow::onCheck" << 0;
    QTest::newRow("update box") << true << true << false << QStringList()
                                << "[in]:MainWindow::showUpdateInfoBox------1" << 0;
    // Nearly as much as a reply may hold, without a single break point: the hardest to lay out.
    QTest::newRow("update box with huge notes") << true << true << false << QStringList()
                                                << "[in]:MainWindow::showUpdateInfoBox------1" << 1000 * 1000;
    QTest::newRow("latest tip") << true << false << true << QStringList()
                                << "[in]:MainWindow::onShowHighestVersionTip------1" << 0;
}

void TestWorkflowCheck::programEndsWhenTheHostCloses()
{
    QFETCH(bool, sendUpdate);
    QFETCH(bool, available);
    QFETCH(bool, isCheck);
    QFETCH(QStringList, serverOptions);
    QFETCH(QString, reached);
    QFETCH(int, notesBytes);
    // A row with no update sends an empty description, which adds no --description to the server's
    // options.
    QVariantMap description = available ? offeredUpdate("2.0.0") : QVariantMap();
    if (notesBytes > 0)
        description.insert("What's News", QString(notesBytes, 'x'));
    ReferenceServer server;
    // "--packages" is always given, so an offered setup.exe exists; the row's own options follow
    // it.
    QVERIFY(startServer(server, description, QStringList{"--packages", QDir::tempPath()} + serverOptions));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = isCheck;
    if (sendUpdate)
        sendOnRegistration(host, parameters.message());
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));
    QVERIFY(run.waitForLog(reached, 15000));
    // The close below needs the updater's connection to be there.
    QTRY_VERIFY(host.isConnected());
    // Well inside the dialog's own event loop by now.
    pause(300);
    // The run must still be going before the close, so its end can only come from the close.
    QVERIFY(!run.hasExited());

    // The close time is taken on the run's clock, to compare with exitedAt().
    const qint64 closedAt = run.elapsed();
    host.closeConnection();
    QVERIFY(run.waitForExit(5000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    // The updater must end normally, with code 0, less than 2000 ms after the host closes.
    QVERIFY2(run.exitedAt() - closedAt < 2000, qPrintable(QString::number(run.exitedAt() - closedAt)));
}

WORKFLOW_TEST_MAIN(TestWorkflowCheck)
#include "tst_workflow_check.moc"
