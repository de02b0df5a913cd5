// The download phase and the hand-off, end to end: the real download worker fetching from the
// reference update server, verification, the retry and completion boxes, cancelling, and the
// launcher started with its six arguments (a recording launcher stands in for the real one).
// Each case runs the controller in the test program, with folders of its own (workflowcase.h).
#include "dialogdriver.h"
#include "dialogwatch.h"
#include "eventwait.h"
#include "filedigest.h"
#include "globalstyle.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "messagetipbase.h"
#include "packagelock.h"
#include "packageverifier.h"
#include "privatefolder.h"
#include "pythonsigner.h"
#include "referenceserver.h"
#include "releasekey.h"
#include "smalldisk.h"
#include "testcertificates.h"
#include "testhost.h"
#include "workflowcase.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

// Client name that startController hands to every controller it starts, so each case, including
// the partner run started by secondRunForTheSamePackageLeavesItAlone, presents itself the same
// way.
const QString clientName = "UpdateClient";
// Offered version in every description these cases serve, and part of the local package's name:
// "setup.exe" is kept as "setup2.0.1.exe". The wouldBe columns of
// packageNamesThatLeaveTheTemporaryFolder_data spell this version out, so changing it means
// changing those rows too.
const QString version = "2.0.1";
// The signed-description rows' package.
constexpr qint64 packageBytes = 700 * 1024;

// Built from QDir::homePath(), which follows HOME; secondRunPartner sets HOME to the first run's
// home, so both runs see the same folder.
QString packagesDir()
{
    return QDir::homePath() + "/packages";
}

// The package as the server holds it, and the place the updater keeps it.
QString servedPackage()
{
    // The server publishes the packages folder under "/packages/", so this file answers
    // "/packages/setup.exe", the only path that packageRequests counts.
    return packagesDir() + "/setup.exe";
}

QString localPackage()
{
    // The version goes between the stem and ".exe", e.g. ".../setup2.0.1.exe". The cases look at
    // the partial download beside it under the same name with "_0" appended.
    return privateFolderPath() + "/setup" + version + ".exe";
}

// Writes a package of packageSize bytes and the description, then starts the server on them with
// any extra options appended. It returns false at the first step that fails, so a server is never
// started without its package.
bool startServer(ReferenceServer& server, const QVariantMap& description, qint64 packageSize,
                 const QStringList& options = {})
{
    // Its result is not checked here: if the folder cannot be made, writePackage fails and that
    // failure is what gets reported.
    QDir().mkpath(packagesDir());
    if (!writePackage(servedPackage(), packageSize))
        return false;
    // Returns the path it wrote; writing another description into the same folder gives back the
    // same path, as httpsRedirectToHttpIsRefused relies on.
    const QString descriptionFile = writeDescription(QDir::homePath(), description);
    // Extra options come after the description and packages pair, e.g. {"--stall-after", "262144"}
    // for a package that stops arriving after that many bytes.
    return server.start(QStringList{"--description", descriptionFile, "--packages", packagesDir()} + options);
}

// Truncate makes a second write replace the whole file; a placeholder written before the server
// starts is replaced this way. It returns true only when every byte was written.
bool writeTextFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Counts only request lines for "/packages/setup.exe" followed by a space, so requests for
// missing.exe or old.exe, and any longer path, are left out.
int packageRequests(const ReferenceServer& server)
{
    return server.requestLines().filter(QRegularExpression("^GET /packages/setup.exe ")).size();
}

// The host's answer to "closeApp": it closes the connection.
void closeOnCloseApp(TestHost& host, qint64* closedAt = nullptr)
{
    // The connection uses host as its context, so it goes away with the host. The lambda keeps a
    // reference to host and the closedAt pointer, so both must outlive the run.
    QObject::connect(&host, &TestHost::messageReceived, &host, [&host, closedAt](const QVariantMap& message) {
        // Every other message code is ignored here; the cases read those through host.codes().
        if (message.value("code") != "closeApp")
            return;
        // Give the detached launcher the moment it needs to write down its arguments.
        whenever([] { return !recordedLaunches().isEmpty(); },
                 [&host, closedAt] {
                     // closedAt is optional; when given, it records on the log clock when the
                     // connection was closed, so a case can measure how long the controller took
                     // to quit after that.
                     if (closedAt)
                         *closedAt = LogCapture::now();
                     // Closing the host's connection is what ends the run in the cases that use
                     // this helper; wholeRoadToTheLauncher checks that the quit comes less than a
                     // second after it.
                     host.closeConnection();
                 });
    });
}

// The language defaults to "en"; it reaches the launcher as its fourth argument, which
// wholeRoadToTheLauncher checks with "fr". shortTimings() supplies the short delays, such as
// cancelQuitMs, that the cases measure against.
MainWindow* startController(const TestHost& host, const QString& lang = "en")
{
    // Like the program's controller, it lives until the run ends; the case deletes it.
    return workflowcase::newController(clientName, host.url(), lang, shortTimings());
}

// Returns the file's bytes as hex text, so a failing QCOMPARE prints something readable and
// signedDescriptions can turn it back into bytes with fromHex. A file that cannot be opened reads
// as an empty string.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
}

// Strict decoding: any base64 error gives an empty map. jsonText, when asked for, receives the
// decoded text before parsing, so a case can check exact formatting as well as content. JSON that
// is not an object also gives an empty map.
QVariantMap decodeBase64Json(const QString& argument, QString* jsonText = nullptr)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(argument.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    if (jsonText)
        *jsonText = QString::fromUtf8(*decoded);
    return QJsonDocument::fromJson(*decoded).toVariant().toMap();
}

// Processes started by this one under the given command name.
QList<qint64> childProcesses(const QString& command)
{
    // Linux only: walks /proc and keeps direct children of this process whose command name equals
    // command.
    QList<qint64> result;
    const qint64 self = QCoreApplication::applicationPid();
    // Only folders whose names start with a digit are process folders.
    const QStringList entries = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat("/proc/" + entry + "/stat");
        // A process can end between the listing and the open; its folder is then skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLocal8Bit(stat.readAll());
        // The stat line reads "pid (name) state ppid …". The name may itself contain spaces or
        // parentheses, so it runs from the first '(' to the last ')'.
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // close + 2 skips ") ", so rest[0] is the state and rest[1] the parent pid. For "4321
        // (DownLoadProcess) S 1234 …" the name is "DownLoadProcess", and the entry counts when
        // 1234 is this process. The kernel keeps at most 15 characters of the name, so a longer
        // command could never match.
        const QStringList rest = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == command && rest.size() > 1 &&
            rest.at(1).toLongLong() == self)
            result << entry.toLongLong();
    }
    return result;
}

// True while /proc still has a folder for pid; cancellingAForcedDownload polls it until each
// worker it saw has gone.
bool processExists(qint64 pid)
{
    return QFileInfo::exists(QString("/proc/%1").arg(pid));
}

} // namespace

// Each private slot below is one QTest case; the _data slots supply rows, and each row runs as a
// case of its own.
class TestWorkflowDownload : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before each case and each data row, and cleanup after it. begin and end
    // give the case its own folders and take them down.
    void init() { workflowcase::begin(); }
    void cleanup() { workflowcase::end(); }
    // Runs once, before any case, so that log capture is in place for every case's
    // LogCapture::contains and count checks.
    void initTestCase() { LogCapture::install(); }

    void wholeRoadToTheLauncher();
    void installingWithoutTheCompletionBox_data();
    void installingWithoutTheCompletionBox();
    void laterKeepsThePackageForTheNextRun();
    void wrongDigestOffersRetryThenQuit();
    void signedDescriptions_data();
    void signedDescriptions();
    void releaseToolRoundTrip();
    void httpsRedirectToHttpIsRefused_data();
    void httpsRedirectToHttpIsRefused();
    void cancellingAForcedDownload();
    void packageNamesThatLeaveTheTemporaryFolder_data();
    void packageNamesThatLeaveTheTemporaryFolder();
    void failureKinds_data();
    void failureKinds();
    void hostClosingDuringTheDownloadPhase_data();
    void hostClosingDuringTheDownloadPhase();
    void brokenPackageAddressEndsInTheRetryBox_data();
    void brokenPackageAddressEndsInTheRetryBox();
    void stalledDownloadShowsWhatIsOnDisk();
    void secondRunForTheSamePackageLeavesItAlone();
    // Does nothing when run as a case on its own; secondRunForTheSamePackageLeavesItAlone starts
    // this program again with only this slot, in the role of the second updater.
    void secondRunPartner();
};

void TestWorkflowDownload::wholeRoadToTheLauncher()
{
    ReferenceServer server;
    // 3 MiB plus 17 bytes: the odd tail makes the size no multiple of a KiB, so the byte-for-byte
    // comparison at the end would catch a lost or padded last block.
    QVERIFY(startServer(server, offeredUpdate(version), 3 * 1024 * 1024 + 17));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    // installTimeout reaches the launcher unchanged as its sixth argument, "42000".
    parameters.installTimeout = 42000;
    // Sent as soon as the controller registers: the style first (its font shows up in the style
    // argument), then the update parameters.
    host.sendOnRegistration(
        {{{"code", "setStyle"}, {"font", "DejaVu Sans"}, {"style", sampleStyleMap()}}, parameters.message()});
    qint64 closedAt = -1;
    closeOnCloseApp(host, &closedAt);

    // Presses the right-hand button on the offer ("Update") and on the completion box
    // ("Continue"), which leads to the hand-off.
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox" || sighting.text == "Download Complete!")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host, "fr");

    // runUntilQuit must end with 0 within 60 s; the run ends when the host closes after
    // "closeApp".
    QCOMPARE(runUntilQuit(60000), 0);
    const qint64 quitAt = LogCapture::now();

    // The quit came from the host closing, not before.
    QVERIFY(closedAt >= 0);
    // Both bounds together show that the controller quit because the host closed, and did so
    // within a second.
    QVERIFY2(quitAt >= closedAt && quitAt - closedAt < 1000, qPrintable(QString::number(quitAt - closedAt)));
    // No retry box and no other dialog: the offer, the progress box and the completion box, in
    // that order.
    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox"}));
    const DialogSighting done = watch.sightings().at(2);
    QCOMPARE(done.text, QString("Download Complete!"));
    QCOMPARE(done.text2, QString("Installation requires a restart of the program, do you want to continue?"));
    QCOMPARE(done.rightButton, QString("Continue"));
    QCOMPARE(done.leftButton, QString("Later"));
    // The host is told, in order: the reminder, the outcome, then "closeApp", which triggers
    // closeOnCloseApp.
    QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome", "closeApp"}));

    // The kept package matches the served one byte for byte, and no partial "_0" file is left
    // beside it.
    QCOMPARE(readAll(localPackage()), readAll(servedPackage()));
    QVERIFY(!QFile::exists(localPackage() + "_0"));

    const QList<QStringList> launches = recordedLaunches();
    QCOMPARE(launches.size(), 1);
    const QStringList arguments = launches.first();
    // Seven arguments: the package, the program to start, the style as base64 JSON, the language,
    // the program as base64 JSON, the install timeout, and a seventh (base64 JSON with the size
    // and installer arguments, which signedDescriptions inspects).
    QCOMPARE(arguments.size(), 7);
    QCOMPARE(arguments.at(0), localPackage());
    QCOMPARE(arguments.at(1), QString("/opt/lumora/Lumora.exe"));
    const QVariantMap style = decodeBase64Json(arguments.at(2));
    // The style argument carries the whole global style, not only what the host sent, and the next
    // checks show host values and a non-ASCII key surviving the round trip.
    QCOMPARE(style, GlobalStyle::instance()->getVariants());
    QCOMPARE(style.value("font").toString(), QString("DejaVu Sans"));
    QCOMPARE(style.value("标题栏颜色_gradientColor2").toString(), QString("#303030"));
    QCOMPARE(arguments.at(3), QString("fr"));
    QString exeFileText;
    QCOMPARE(decodeBase64Json(arguments.at(4), &exeFileText),
             QVariantMap({{"exeFile", "/opt/lumora/Lumora.exe"}}));
    // Exact text: QJsonDocument's indented form, with four spaces and a closing newline; a change
    // to compact JSON would fail here even though the map above still matches.
    QCOMPARE(exeFileText, QString("{\n    \"exeFile\": \"/opt/lumora/Lumora.exe\"\n}\n"));
    QCOMPARE(arguments.at(5), QString("42000"));

    // The launcher folder (the recording launcher's, workflowcase.h), copied into a folder of its own in the
    // private folder: nested folders too, hidden files not.
    QFile programs(QDir::homePath() + "/launcher-programs.txt");
    QVERIFY(programs.open(QIODevice::ReadOnly));
    // The recording launcher writes the path of the program it ran; the folder holding that
    // program must sit directly inside the private folder.
    const QString launcherDir = QFileInfo(QString::fromUtf8(programs.readAll()).trimmed()).absolutePath();
    QCOMPARE(QFileInfo(launcherDir).absolutePath(), privateFolderPath());
    // The program in the copied folder is the recording launcher itself, byte for byte.
    QCOMPARE(readAll(launcherDir + "/InstallationProcess.exe"),
             readAll(QCoreApplication::applicationDirPath() + "/argument_recorder"));
    QVERIFY(QFile::exists(launcherDir + "/nested/deeper/notes.txt"));
    QVERIFY(!QFile::exists(launcherDir + "/.hidden-settings"));
    // This log marker is how the case tells which road through showContinueMessageBox was taken;
    // the completion-box cases below check the "1" and "2" markers instead.
    QVERIFY(LogCapture::contains("[in]:MainWindow::showContinueMessageBox------3"));
}

void TestWorkflowDownload::installingWithoutTheCompletionBox_data()
{
    // direct sets isDirectInstallation; upgradeType goes into the description as "upgrade_type";
    // reports are the codes the host must receive.
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QVariant>("upgradeType");
    QTest::addColumn<QStringList>("reports");
    // Both rows expect the same four codes, "isForceupdate" included; they differ only in what
    // leads past the completion box, the host's flag or the description's type 101.
    QTest::newRow("direct installation")
        << true << QVariant(100)
        << QStringList{"isUpdateReminder", "isForceupdate", "updateOutcome", "closeApp"};
    QTest::newRow("forced update") << false << QVariant(101)
                                   << QStringList{"isUpdateReminder", "isForceupdate", "updateOutcome",
                                                  "closeApp"};
}

void TestWorkflowDownload::installingWithoutTheCompletionBox()
{
    QFETCH(bool, direct);
    QFETCH(QVariant, upgradeType);
    QFETCH(QStringList, reports);
    QVariantMap description = offeredUpdate(version);
    description.insert("upgrade_type", upgradeType);
    ReferenceServer server;
    QVERIFY(startServer(server, description, 512 * 1024));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isDirectInstallation = direct;
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});
    closeOnCloseApp(host);

    // Only the offer is answered; if a completion box did appear, nothing would press it, and the
    // kinds check below would fail.
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(60000), 0);

    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox"}));
    QCOMPARE(host.codes(), reports);
    QCOMPARE(recordedLaunches().size(), 1);
    QCOMPARE(recordedLaunches().first().value(0), localPackage());
    QCOMPARE(readAll(localPackage()), readAll(servedPackage()));
    // Marker 1 is logged and marker 2 is not: the road that skips the completion box.
    QVERIFY(LogCapture::contains("[in]:MainWindow::showContinueMessageBox------1"));
    QVERIFY(!LogCapture::contains("[in]:MainWindow::showContinueMessageBox------2"));
}

void TestWorkflowDownload::laterKeepsThePackageForTheNextRun()
{
    ReferenceServer server;
    QVERIFY(startServer(server, offeredUpdate(version), 768 * 1024));
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    const QVariantMap setStyle{{"code", "setStyle"}, {"style", sampleStyleMap()}};

    // The first host has no closeOnCloseApp handler: after "Later" no "closeApp" is sent, and the
    // run ends without it.
    TestHost firstHost;
    QVERIFY(firstHost.listen());
    firstHost.sendOnRegistration({setStyle, parameters.message()});
    qint64 laterAt = -1;
    {
        DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
            if (sighting.kind == "UpdateInfoBox") {
                QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
            } else if (sighting.text == "Download Complete!") {
                // Taken just before "Later" is pressed; the run must quit less than a second after
                // it.
                laterAt = LogCapture::now();
                QVERIFY(dialogdriver::clickItem(dialog, "buttonLeft"));
            }
        });
        startController(firstHost);
        QCOMPARE(runUntilQuit(60000), 0);
        QVERIFY(laterAt >= 0);
        QVERIFY2(LogCapture::now() - laterAt < 1000,
                 qPrintable(QString::number(LogCapture::now() - laterAt)));
        QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox"}));
    }
    QCOMPARE(firstHost.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(firstHost.messages()), QString("later"));
    QCOMPARE(readAll(localPackage()), readAll(servedPackage()));
    QCOMPARE(recordedLaunches().size(), 0);
    // Requests made by the first run; the second run must add none.
    const int downloadsBefore = packageRequests(server);
    QVERIFY(downloadsBefore >= 1);

    // The next offer of the same version finds the package and goes straight to the completion box.
    TestHost secondHost;
    QVERIFY(secondHost.listen());
    secondHost.sendOnRegistration({setStyle, parameters.message()});
    closeOnCloseApp(secondHost);
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox" || sighting.text == "Download Complete!")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(secondHost);
    QCOMPARE(runUntilQuit(60000), 0);

    // No progress box: the kept package is found and goes straight to the completion box.
    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "MessageTipBox"}));
    // No new request for the package, so the kept file was used rather than fetched again.
    QCOMPARE(packageRequests(server), downloadsBefore);
    QCOMPARE(secondHost.codes(), QStringList({"isUpdateReminder", "updateOutcome", "closeApp"}));
    QCOMPARE(recordedLaunches().size(), 1);
    QCOMPARE(recordedLaunches().first().value(0), localPackage());
}

void TestWorkflowDownload::wrongDigestOffersRetryThenQuit()
{
    QVariantMap description = offeredUpdate(version);
    // A digest that the served bytes do not have, so every download is refused after it completes.
    description.insert("MD5", "0123456789abcdef0123456789abcdef");
    ReferenceServer server;
    QVERIFY(startServer(server, description, 600 * 1024));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    int failures = 0;
    QList<bool> packageGoneAtFailure;
    QList<bool> progressHiddenAtFailure;
    qint64 quitClickedAt = -1;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox") {
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.text == "Download failed!") {
            // Recorded while the retry box is on screen: the refused package must already be
            // deleted.
            packageGoneAtFailure << !QFile::exists(localPackage());
            // Only the retry box is visible, so the progress box was hidden before the retry box
            // was shown.
            progressHiddenAtFailure << (visibleDialogs().size() == 1);
            // "Retry" (left) on the first failure, then "Quit" (right) on the second, with the
            // time of that click kept for the quit-delay check.
            if (++failures == 1) {
                QVERIFY(dialogdriver::clickItem(dialog, "buttonLeft"));
            } else {
                quitClickedAt = LogCapture::now();
                QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
            }
        }
    });
    startController(host);

    QCOMPARE(runUntilQuit(60000), 0);
    const qint64 quitAt = LogCapture::now();

    QCOMPARE(watch.kinds(),
             QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox", "ProgressBox", "MessageTipBox"}));
    const QList<DialogSighting> progress = watch.sightings("ProgressBox");
    // Same progress box object both times, and the same retry box: the retry reuses the dialogs
    // rather than making new ones.
    QCOMPARE(progress.at(0).dialog.data(), progress.at(1).dialog.data());
    const QList<DialogSighting> retry = watch.sightings("MessageTipBox", "Download failed!");
    QCOMPARE(retry.size(), 2);
    QCOMPARE(retry.at(0).dialog.data(), retry.at(1).dialog.data());
    // The package, not the network, failed: the box says so.
    QCOMPARE(retry.at(0).text2, QString("The update package could not be verified."));
    QCOMPARE(retry.at(0).leftButton, QString("Retry"));
    QCOMPARE(retry.at(0).rightButton, QString("Quit"));
    QCOMPARE(packageGoneAtFailure, QList<bool>({true, true}));
    QCOMPARE(progressHiddenAtFailure, QList<bool>({true, true}));
    // Two digest errors in the log and two package requests: the refused file is never reused, so
    // the retry downloads the whole package again.
    QCOMPARE(LogCapture::lines().filter(QRegularExpression("^md5 check error$")).size(), 2);
    QCOMPARE(packageRequests(server), 2);

    // After "Quit", the run waits at least cancelQuitMs and ends within one more second.
    QVERIFY2(quitAt - quitClickedAt >= shortTimings().cancelQuitMs,
             qPrintable(QString::number(quitAt - quitClickedAt)));
    QVERIFY2(quitAt - quitClickedAt < shortTimings().cancelQuitMs + 1000,
             qPrintable(QString::number(quitAt - quitClickedAt)));
    QVERIFY(!QFile::exists(localPackage()));
    QVERIFY(!QFile::exists(localPackage() + "_0"));
    QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("packageRefused"));
    QCOMPARE(recordedLaunches().size(), 0);
}

void TestWorkflowDownload::signedDescriptions_data()
{
    // Each row changes one thing in an otherwise valid signed reply; the names are matched by the
    // body below.
    QTest::addColumn<QString>("change");  // what differs from a valid signed reply
    QTest::addColumn<QString>("refusal"); // the logged refusal, empty when the package installs

    // Empty refusal means the package must install; a refusal must appear in the log word for
    // word.
    QTest::newRow("valid") << "none"
                           << "";
    QTest::newRow("rollback") << "rollback"
                              << "description refused: version 1.0.0 is not newer than 1.2.3.4";
    QTest::newRow("mix-and-match") << "mix-and-match"
                                   << "";
    QTest::newRow("expired") << "expired"
                             << "description expired at 2026-01-01T00:00:00Z";
    QTest::newRow("wrong product") << "wrong product"
                                   << "description refused: product 77 is not 2834";
    QTest::newRow("wrong platform") << "wrong platform"
                                    << "description refused: platform mac is not win";
    QTest::newRow("one payload byte changed")
        << "payload byte"
        << "description refused: no signature of the envelope verifies under the public key";
    QTest::newRow("signed by another key")
        << "another key"
        << "description refused: no signature of the envelope verifies under the public key";
    QTest::newRow("no envelope") << "no envelope"
                                 << "description refused: the reply carries no SignedDescription";
    QTest::newRow("two signatures, one verifies") << "two signatures"
                                                  << "";
    // The worker is held to "Size": it stops the download itself, before the package check.
    QTest::newRow("body longer than Size")
        << "size"
        << QString("download failed: the server announces %1 bytes, the package has %2")
               .arg(packageBytes)
               .arg(packageBytes - 1);
    // The same one-byte-short Size, but the server withholds the length, so the worker can notice
    // the excess only as the bytes arrive.
    QTest::newRow("body longer than Size, its length not told")
        << "size, no length"
        << QString("download failed: the server sends more than the package's %1 bytes")
               .arg(packageBytes - 1);
    QTest::newRow("a 404 DownloadURL with a good mirror") << "mirror"
                                                          << "";
    // The first address serves another package of the right size: refused by its digests, it
    // counts as that address failing, and the mirror is asked before the retry box.
    QTest::newRow("other bytes of the right size at DownloadURL, a good mirror") << "mirror, other bytes"
                                                                                 << "";
    QTest::newRow("InstallerArguments reaching the installer stand-in") << "installer arguments"
                                                                        << "";
    QTest::newRow("signed by a second implementation (Python cryptography)") << "python"
                                                                             << "";
    // Without a key, an unsigned reply is taken as it stands and installs.
    QTest::newRow("no key, unsigned reply") << "no key"
                                            << "";
    QTest::newRow("host key null")
        << "null key"
        << "description refused: the public key cannot be used: the public key is null, "
           "not a text";
    QTest::newRow("host key in an array")
        << "key in an array"
        << "description refused: the public key cannot be used: the public key is "
           "an array, not a text";
    // A server that answers "no update" for ever is noticed once its stored envelope expires.
    QTest::newRow("no update, fresh envelope") << "no update"
                                               << "";
    QTest::newRow("no update, expired envelope (freeze)") << "freeze"
                                                          << "description expired at 2026-01-01T00:00:00Z";
}

// The real worker fetches the package from the reference server; the controller acts on the
// description only when it is the publisher's, for this product, fresh and newer. A refused
// description takes the failed-check road (a quiet end, for this silent check); a refused
// package goes the way of a wrong MD5.
void TestWorkflowDownload::signedDescriptions()
{
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    // Fresh keys for each row: publisher signs the good envelope, stranger signs for the "another
    // key" and "two signatures" rows.
    const ReleaseKey publisher = ReleaseKey::generate();
    const ReleaseKey stranger = ReleaseKey::generate();
    QVERIFY(publisher.isValid() && stranger.isValid());
    QDir().mkpath(packagesDir());
    QVERIFY(writePackage(servedPackage(), packageBytes));
    // A second package of the same size, used where a row points DownloadURL at a wrong file; the
    // rows expect its digests not to match.
    QVERIFY(writePackage(packagesDir() + "/old.exe", packageBytes));
    // The served bytes themselves, from which the payload's MD5, SHA256 and Size are computed.
    const QByteArray served = QByteArray::fromHex(readAll(servedPackage()).toLatin1());
    const QString descriptionPath = QDir::homePath() + "/description.json";
    const QString envelopePath = QDir::homePath() + "/envelope.json";
    // A placeholder so the server has a description to start on; the real reply is written over it
    // further down.
    QVERIFY(writeTextFile(descriptionPath, "{\"NeedUpdate\": 0}"));
    ReferenceServer server;
    // The server keeps the envelope file to add to its "no update" answer.
    QVERIFY(server.start({"--description", descriptionPath, "--packages", packagesDir(),
                          "--signed-description", envelopePath}));

    // The signed payload: product, platform, version, addresses, digests and an expiry one day
    // ahead in UTC. Size is a double because JSON numbers are doubles.
    QJsonObject payload{
        {"ProductId", "2834"},
        {"Platform", "win"},
        {"Version", version},
        {"DownloadURL", server.url("/packages/setup.exe")},
        {"LanchApplication", "setup.exe"},
        {"MD5", QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Md5).toHex())},
        {"SHA256", QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex())},
        {"Size", double(served.size())},
        {"Expires", QDateTime::currentDateTimeUtc().addDays(1).toString("yyyy-MM-ddTHH:mm:ssZ")}};
    if (change == "rollback")
        payload.insert("Version", "1.0.0");
    else if (change == "expired" || change == "freeze")
        payload.insert("Expires", "2026-01-01T00:00:00Z");
    else if (change == "wrong product")
        payload.insert("ProductId", "77");
    else if (change == "wrong platform")
        payload.insert("Platform", "mac");
    else if (change.startsWith("size"))
        payload.insert("Size", double(served.size() - 1));
    else if (change == "mirror") {
        payload.insert("DownloadURL", server.url("/packages/missing.exe"));
        payload.insert("Mirrors", QJsonArray{server.url("/packages/setup.exe")});
    } else if (change == "mirror, other bytes") {
        payload.insert("DownloadURL", server.url("/packages/old.exe"));
        payload.insert("Mirrors", QJsonArray{server.url("/packages/setup.exe")});
    }
    // Spaces, quotes, an empty one and letters beyond ASCII: each must reach the installer as is.
    const QStringList installerArguments{"/S", "--dir=C:\\Program Files\\Lumora \"Beta\"", "",
                                         QString::fromUtf8("--lang=zoë 安装")};
    if (change == "installer arguments")
        payload.insert("InstallerArguments", QJsonArray::fromStringList(installerArguments));
    // Only the first response for the package path loses its length; the Size in the payload is
    // already one short.
    if (change == "size, no length")
        server.queueFault("/packages/setup.exe", ServerFault::withoutLength());
    // These compact bytes are what gets signed; any later change to them breaks every signature.
    const QByteArray payloadBytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);

    QString publicKey = publisher.publicKeyBase64();
    QJsonObject envelope = (change == "another key" ? stranger : publisher).envelope(payloadBytes);
    if (change == "payload byte") {
        // The signatures still cover the original bytes, so changing the product in the payload
        // after signing must fail at the signature check, before the product would be compared.
        QByteArray changed = payloadBytes;
        changed.replace("\"2834\"", "\"2835\"");
        envelope.insert("payload", QString::fromLatin1(changed.toBase64()));
    } else if (change == "two signatures") {
        // The stranger's signature first and the publisher's second: the reply must install, so
        // one verifying signature is enough whatever its place.
        envelope.insert("signatures",
                        QJsonArray{stranger.envelope(payloadBytes).value("signatures").toArray().at(0),
                                   envelope.value("signatures").toArray().at(0)});
    } else if (change == "python") {
        // Signing by a separate Python implementation checks that its key and envelope formats are
        // accepted as well; the key then comes from there too.
        const QJsonObject signedElsewhere = signWithPython(payloadBytes);
        QVERIFY2(!signedElsewhere.isEmpty(), "python3-cryptography did not sign");
        envelope = signedElsewhere.value("envelope").toObject();
        publicKey = signedElsewhere.value("publicKey").toString();
    }

    // The unsigned members, as a reader without a key sees them.
    QJsonObject reply = payload;
    reply.remove("ProductId");
    reply.remove("Platform");
    reply.remove("Expires");
    reply.insert("NeedUpdate", 1);
    if (change == "mix-and-match") {
        // Unsigned lies beside the signed envelope: another version, a forced type and the other
        // package. The checks below show none of them is offered, fetched or passed on.
        reply.insert("Version", "9.9.9");
        reply.insert("upgrade_type", 101);
        reply.insert("DownloadURL", server.url("/packages/old.exe"));
        // Unsigned arguments beside a signed description reach nobody.
        reply.insert("InstallerArguments", QJsonArray{"--unsigned"});
    }
    // The envelope travels in the reply except in the two rows that test its absence.
    if (change != "no envelope" && change != "no key")
        reply.insert("SignedDescription", envelope);
    // Written in every row; only the "no update" rows make the server send it.
    QVERIFY(writeTextFile(envelopePath, QJsonDocument(envelope).toJson()));
    // The server adds the stored envelope to its "no update" answer.
    const bool noUpdate = change == "no update" || change == "freeze";
    // Replaces the placeholder: the server reads the description again for every request, so this
    // takes effect without restarting it.
    QVERIFY(writeTextFile(descriptionPath,
                          noUpdate ? QByteArray("{\"NeedUpdate\": 0}") : QJsonDocument(reply).toJson()));

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    // In the "no key" row publicKey stays unset, so the message carries no key.
    if (change != "no key")
        parameters.publicKey = publicKey;
    QVariantMap setUpdate = parameters.message();
    // A key of another JSON type once read as "no key", which let any package through.
    if (change == "null key")
        setUpdate.insert("publicKey", QVariant());
    else if (change == "key in an array")
        setUpdate.insert("publicKey", QVariantList{publicKey});
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, setUpdate});
    closeOnCloseApp(host);

    // Set when the retry box appears, recording whether the package had been deleted by then.
    bool packageGoneAtFailure = false;
    // The most the partial file ever held, looked at every few milliseconds through the run.
    qint64 largestPartial = 0;
    QTimer partialWatch;
    // Every 2 ms the largest size seen for the partial file is kept; in the size rows it must
    // never pass Size, 716799 bytes.
    QObject::connect(&partialWatch, &QTimer::timeout,
                     [&] { largestPartial = qMax(largestPartial, QFileInfo(localPackage() + "_0").size()); });
    partialWatch.start(2);
    QStringList offered;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox") {
            // The offer's texts are collected so the case can show that "9.9.9" from the unsigned
            // members never reached the user.
            offered << sighting.text << sighting.text2;
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.text == "Download Complete!") {
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.text == "Download failed!") {
            packageGoneAtFailure = !QFile::exists(localPackage());
            // On a failure, "Quit" (right) is pressed at once, so each row has at most one retry
            // box.
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        }
    });
    startController(host);
    QCOMPARE(runUntilQuit(60000), 0);

    // A fresh envelope with "no update": nothing is shown and the host hears only "noUpdate", with
    // no refusal or expiry logged.
    if (refusal.isEmpty() && noUpdate) {
        QVERIFY(watch.kinds().isEmpty());
        QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
        QCOMPARE(reportedOutcome(host.messages()), QString("noUpdate"));
        QVERIFY(!LogCapture::contains("description refused:"));
        QVERIFY(!LogCapture::contains("description expired"));
        return;
    }
    if (refusal.isEmpty()) {
        // The progress box comes back for the mirror when the first address's package is refused.
        if (change == "mirror, other bytes")
            QCOMPARE(watch.kinds(),
                     QStringList({"UpdateInfoBox", "ProgressBox", "ProgressBox", "MessageTipBox"}));
        else
            QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox"}));
        QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome", "closeApp"}));
        QCOMPARE(recordedLaunches().size(), 1);
        QCOMPARE(recordedLaunches().first().value(0), localPackage());
        QCOMPARE(readAll(localPackage()), readAll(servedPackage()));
        // The launcher's seventh argument carries the signed installer arguments, and only those.
        const QJsonObject check =
            QJsonDocument::fromJson(QByteArray::fromBase64(recordedLaunches().first().value(6).toLatin1()))
                .object();
        QCOMPARE(check.value("size").toDouble(), double(served.size()));
        QStringList passed;
        for (const QJsonValue& argument : check.value("installerArguments").toArray())
            passed << argument.toString();
        QCOMPARE(passed, change == "installer arguments" ? installerArguments : QStringList());
        // The key exists only in the row that signs installer arguments; an empty list is never
        // sent in its place.
        QCOMPARE(check.contains("installerArguments"), change == "installer arguments");
        QVERIFY(!LogCapture::contains("description refused:"));
        // The payload's address served the package; the top-level one was never asked.
        QCOMPARE(packageRequests(server), 1);
        QVERIFY2(!offered.join(' ').contains("9.9.9"), qPrintable(offered.join(' ')));
        if (change == "mirror, other bytes") {
            // The other package is refused by its digests and logged as its address failing, and
            // old.exe is asked for exactly once.
            QVERIFY(LogCapture::contains("package refused:"));
            QVERIFY(LogCapture::contains("download from " + server.url("/packages/old.exe") + " failed"));
            QCOMPARE(server.requestLines().filter(QRegularExpression("^GET /packages/old.exe ")).size(), 1);
        } else {
            QVERIFY(!LogCapture::contains("package refused:"));
            QVERIFY(server.requestLines().filter(QRegularExpression("^GET /packages/old.exe ")).isEmpty());
        }
        // Both mirror rows log the switch to the mirror and never show the retry box.
        if (change.startsWith("mirror")) {
            // Only this row's first address answers with a 404, logged as its download failing.
            if (change == "mirror")
                QVERIFY(
                    LogCapture::contains("download from " + server.url("/packages/missing.exe") + " failed"));
            QVERIFY(LogCapture::contains("trying " + server.url("/packages/setup.exe")));
            QVERIFY(watch.sightings("MessageTipBox", "Download failed!").isEmpty());
        }
        return;
    }
    // Each refusing row must log its text exactly; nothing is launched in any of them.
    QVERIFY2(LogCapture::contains(refusal), qPrintable(refusal));
    QCOMPARE(recordedLaunches().size(), 0);
    if (refusal.startsWith("download failed:")) {
        // The worker stopped it for good: one attempt, no byte past "Size" on the disk, the
        // partial file deleted, and nothing left for the package check to refuse.
        QCOMPARE(watch.sightings("MessageTipBox", "Download failed!").size(), 1);
        QCOMPARE(packageRequests(server), 1);
        QVERIFY(!LogCapture::contains("package refused:"));
        // 716799 at most: the worker stopped writing at Size rather than keeping the excess for a
        // later check.
        QVERIFY2(largestPartial <= served.size() - 1, qPrintable(QString::number(largestPartial)));
        QVERIFY(!QFile::exists(localPackage() + "_0"));
        QVERIFY(!QFile::exists(localPackage()));
        QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
        QCOMPARE(reportedOutcome(host.messages()), QString("downloadFailed"));
        return;
    }
    if (refusal.startsWith("package refused:")) {
        QCOMPARE(watch.sightings("MessageTipBox", "Download failed!").size(), 1);
        QVERIFY(packageGoneAtFailure);
        QVERIFY(!QFile::exists(localPackage()));
        QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
        QCOMPARE(reportedOutcome(host.messages()), QString("packageRefused"));
        return;
    }
    // Nothing is offered and nothing fetched from a description that was refused: the silent
    // check ends as a failed one.
    QVERIFY(watch.kinds().isEmpty());
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
    QVERIFY(server.requestLines().filter(QRegularExpression("^GET /packages/")).isEmpty());
}

// The publisher's tool makes a key and describes the package; the reference server serves that
// description as it is, the host passes the printed key, and the updater installs the package.
void TestWorkflowDownload::releaseToolRoundTrip()
{
    // The publisher's tool is built beside the test program.
    const QString tool = QCoreApplication::applicationDirPath() + "/update-release";
    const QString keyDir = QDir::homePath() + "/release-keys";
    QProcess generate;
    // The tool writes the private key into keyDir and prints the public key on standard output.
    generate.start(tool, {"--generate-key", keyDir});
    QVERIFY2(generate.waitForFinished(30000), qPrintable(generate.errorString() + " " + tool));
    QCOMPARE(generate.exitCode(), 0);
    const QString publicKey = QString::fromLatin1(generate.readAllStandardOutput()).trimmed();
    const QString privateKey = keyDir + "/package-signing.key";
    // ReadUser and WriteUser are masked out because Qt sets them for the running user; what
    // remains must be exactly owner read and write, with nothing for group, others or execution.
    QCOMPARE(QFileInfo(privateKey).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!QFile(privateKey).readAll().contains(publicKey.toLatin1()));
    PackageVerifier keyCheck;
    // An empty string back means the printed key is accepted by the same verifier the updater
    // uses.
    QCOMPARE(keyCheck.setPublicKey(publicKey), QString());

    // A second key never replaces the first.
    QFile keyFile(privateKey);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray firstKey = keyFile.readAll();
    keyFile.close();
    QProcess again;
    again.start(tool, {"--generate-key", keyDir});
    QVERIFY(again.waitForFinished(30000));
    // Asking again for a key in the same folder must fail, and the file must keep the first key
    // byte for byte.
    QVERIFY(again.exitCode() != 0);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QCOMPARE(keyFile.readAll(), firstKey);

    QDir().mkpath(packagesDir());
    QVERIFY(writePackage(servedPackage(), 900 * 1024));
    const QString notes = QDir::homePath() + "/notes.txt";
    QFile notesFile(notes);
    QVERIFY(notesFile.open(QIODevice::WriteOnly));
    notesFile.write("Faster start.\nFewer surprises.");
    notesFile.close();
    const QString descriptionPath = QDir::homePath() + "/released.json";
    QVERIFY(writeTextFile(descriptionPath, "{\"NeedUpdate\": 0}"));
    ReferenceServer server;
    QVERIFY(server.start({"--description", descriptionPath, "--packages", packagesDir()}));
    QProcess describe;
    // The tool reads the package, signs its description with the private key, and prints the reply
    // on standard output; the date and notes become "Release Date" and "What's News".
    describe.start(tool,
                   {"--package", servedPackage(), "--version", version, "--url",
                    server.url("/packages/setup.exe"), "--pid", "2834", "--platform", "win", "--expires-in",
                    "30", "--notes", notes, "--date", "2026-03-04", "--key", privateKey});
    QVERIFY(describe.waitForFinished(30000));
    QCOMPARE(describe.exitCode(), 0);
    const QByteArray descriptionText = describe.readAllStandardOutput();
    const QJsonObject reply = QJsonDocument::fromJson(descriptionText).object();
    // The payload is the base64 text inside the envelope, decoded back to its JSON object.
    const QJsonObject payload =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(
                reply.value("SignedDescription").toObject().value("payload").toString().toLatin1()))
            .object();
    // The unsigned reply and the signed payload must agree on every member that both carry.
    for (const QJsonObject& description : {reply, payload}) {
        QCOMPARE(description.value("LanchApplication").toString(), QString("setup.exe"));
        QCOMPARE(description.value("Version").toString(), version);
        QCOMPARE(description.value("SHA256").toString(),
                 QString::fromLatin1(sha256OfFile(servedPackage()).toHex()));
        QCOMPARE(description.value("Size").toDouble(), 900.0 * 1024);
        QCOMPARE(description.value("Release Date").toString(), QString("2026-03-04"));
        QCOMPARE(description.value("What's News").toString(), QString("Faster start.\nFewer surprises."));
    }
    QCOMPARE(reply.value("NeedUpdate").toInt(), 1);
    // Product and platform appear in the payload; the reply carries no "Signature" member, only
    // the envelope.
    QCOMPARE(payload.value("ProductId").toString(), QString("2834"));
    QCOMPARE(payload.value("Platform").toString(), QString("win"));
    QVERIFY(!reply.contains("Signature"));
    // The tool's output becomes the server's description unchanged.
    QVERIFY(writeTextFile(descriptionPath, descriptionText));

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.publicKey = publicKey;
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});
    closeOnCloseApp(host);
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox" || sighting.text == "Download Complete!")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);
    QCOMPARE(runUntilQuit(60000), 0);

    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox"}));
    QCOMPARE(recordedLaunches().size(), 1);
    QCOMPARE(recordedLaunches().first().value(0), localPackage());
    QVERIFY(!LogCapture::contains("package refused:"));
}

void TestWorkflowDownload::httpsRedirectToHttpIsRefused_data()
{
    // Which request the https server redirects: the update query or the package download.
    QTest::addColumn<QString>("redirected"); // "query" or "package"
    QTest::newRow("update query") << "query";
    QTest::newRow("package download") << "package";
}

// A trusted https server redirects down to a plain http server that would serve the very same
// answer. The query does not follow: nothing is offered, the visible check ends in its failure
// box. Nor does the worker, and since asking again brings the same redirect, the retry box comes
// after that single request, without the back-off of a failure that a retry might mend.
void TestWorkflowDownload::httpsRedirectToHttpIsRefused()
{
    QFETCH(QString, redirected);
    // Carries the server's TLS options from the first process to the rerun, which reads them when
    // it starts the https server.
    const char* const tlsOptionsVariable = "WORKFLOW_TLS_OPTIONS";
    // The rerun sets trustedMarker, so this branch runs only in the first process.
    if (!qEnvironmentVariableIsSet(TestCertificates::trustedMarker)) {
        // The query runs in this process and the download in the worker: the case runs again in
        // a process that trusts the test's authority, and whose children do.
        const TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
        // Put in the environment before the rerun starts, so the child inherits it.
        qputenv(tlsOptionsVariable, certificates.serverOptions().join('\n').toLocal8Bit());
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QString output;
        // Reruns only this row, e.g. "httpsRedirectToHttpIsRefused:update query", and lifts the
        // warning limit so the output stays complete.
        const int code =
            certificates.runTrusting(QCoreApplication::applicationFilePath(),
                                     {"httpsRedirectToHttpIsRefused:" + row, "-maxwarnings", "0"}, &output);
        // A negative code means the trusted process could not be set up at all, so the row is
        // skipped rather than failed.
        if (code < 0)
            QSKIP(qPrintable("no private mount namespace can be made here: " + output));
        QVERIFY2(code == 0, qPrintable(output));
        // A zero exit alone would also follow a skip, so the row's PASS line is required in the
        // output.
        QVERIFY2(output.contains("PASS   : TestWorkflowDownload::httpsRedirectToHttpIsRefused(" + row + ")"),
                 qPrintable(output));
        return;
    }

    // The plain server holds the description and the package; the https one only redirects to it.
    QDir().mkpath(packagesDir());
    QVERIFY(writePackage(servedPackage(), 300 * 1024));
    QVariantMap description = offeredUpdate(version);
    const QString descriptionFile = writeDescription(QDir::homePath(), description);
    ReferenceServer plain;
    QVERIFY(plain.start({"--description", descriptionFile, "--packages", packagesDir()}));
    // Where the redirect points: the plain server's update address, or its package.
    const QString target =
        redirected == "query" ? plain.updateUrl() : plain.baseUrl() + "/packages/setup.exe";
    ReferenceServer secure;
    // Every request to this server is answered with a 301 to target.
    QVERIFY(secure.start(qEnvironmentVariable(tlsOptionsVariable).split('\n') +
                         QStringList{"--redirect", "301", "--redirect-to", target}));
    QVERIFY(secure.updateUrl().startsWith("https://"));
    // The download address becomes the redirecting server, while the description itself is still
    // fetched from the plain one.
    if (redirected == "package") {
        // The server reads the description again for every request.
        description.insert("DownloadURL", secure.updateUrl());
        QCOMPARE(writeDescription(QDir::homePath(), description), descriptionFile);
    }

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    // The query row asks the https server and runs a visible check; the package row asks the plain
    // server and runs a silent one.
    parameters.serverAddr = redirected == "query" ? secure.updateUrl() : plain.updateUrl();
    parameters.isCheck = redirected == "query";
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});
    qint64 updateClickedAt = -1;
    // The time of the offer is kept, and the right-hand button is pressed on every offer and
    // failure box ("Update", "OK", "Quit").
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox")
            updateClickedAt = LogCapture::now();
        if (sighting.kind == "UpdateInfoBox" || sighting.kind == "MessageTipBox")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);
    QCOMPARE(runUntilQuit(60000), 0);

    // One redirect in all: the worker does not ask the same address again.
    const QStringList redirectsSent =
        secure.requestLines().filter(QRegularExpression("^GET /update.* status=301"));
    QCOMPARE(redirectsSent.size(), 1);
    // The plain server never receives the redirected request, so the 301 was not followed.
    QVERIFY2(plain.requestLines()
                 .filter(QRegularExpression(redirected == "query" ? "^GET /update" : "^GET /packages/"))
                 .isEmpty(),
             qPrintable(plain.requestLines().join('\n')));
    QCOMPARE(recordedLaunches().size(), 0);
    if (redirected == "query") {
        QCOMPARE(watch.kinds(), QStringList({"LoadingBox", "MessageTipBox"}));
        QCOMPARE(watch.sightings().at(1).text, QString("Update check failed!"));
        QVERIFY(LogCapture::contains(QString("Redirect to %1").arg(target)));
        QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
        QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
        return;
    }
    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox"}));
    const DialogSighting failed = watch.sightings().at(2);
    QCOMPARE(failed.text, QString("Download failed!"));
    QCOMPARE(failed.leftButton, QString("Retry"));
    QVERIFY(updateClickedAt >= 0);
    // Reports the time only; no bound is checked on it.
    qDebug() << "the retry box came" << failed.atMs - updateClickedAt << "ms after Update";
    // The log marks the failure as one that no further attempt can mend, and records no ordinary
    // failed attempt.
    QVERIFY(LogCapture::contains("(no attempt can mend this)"));
    QVERIFY(!LogCapture::contains("download attempt failed:"));
    QVERIFY(!QFile::exists(localPackage()));
    QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("downloadFailed"));
}

void TestWorkflowDownload::cancellingAForcedDownload()
{
    QVariantMap description = offeredUpdate(version);
    // Type 101 makes this a forced update; the host is told "isForceupdate" and, on cancel,
    // "Forceupdate_Cancel".
    description.insert("upgrade_type", 101);
    ReferenceServer server;
    // The package stops coming after 256 KiB, so the download is still running when Cancel comes.
    QVERIFY(startServer(server, description, 8 * 1024 * 1024, {"--stall-after", "262144"}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    qint64 cancelledAt = -1;
    QList<qint64> workers;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox") {
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.kind == "ProgressBox") {
            QPointer<MessageTipBase> box = dialog;
            whenever([] { return QFileInfo(localPackage() + "_0").size() > 0; },
                     [&, box] {
                         workers = childProcesses("DownLoadProcess");
                         cancelledAt = LogCapture::now();
                         if (box)
                             QVERIFY(dialogdriver::clickItem(box, "buttonRight"));
                     });
        }
    });
    startController(host);

    QCOMPARE(runUntilQuit(60000), 0);
    const qint64 quitAt = LogCapture::now();

    QVERIFY(cancelledAt >= 0);
    // Cancelling a forced update adds "Forceupdate_Cancel" before the outcome, which is
    // "cancelled".
    QCOMPARE(host.codes(),
             QStringList({"isUpdateReminder", "isForceupdate", "Forceupdate_Cancel", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("cancelled"));
    QVERIFY(LogCapture::contains("[in]:download button type: ButtonRight"));
    // The run quits no sooner than cancelQuitMs after the press, and leaves neither the package
    // nor the partial file.
    QVERIFY2(quitAt - cancelledAt >= shortTimings().cancelQuitMs,
             qPrintable(QString::number(quitAt - cancelledAt)));
    QVERIFY(!QFile::exists(localPackage()));
    QVERIFY(!QFile::exists(localPackage() + "_0"));
    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "ProgressBox"}));
    // The worker was told to stop; none is left behind.
    QVERIFY(!workers.isEmpty());
    // Every worker seen before the cancel must be gone within 5 s.
    for (qint64 pid : workers)
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 5000);
}

void TestWorkflowDownload::packageNamesThatLeaveTheTemporaryFolder_data()
{
    QTest::addColumn<QString>("application");
    // wouldBe is where the name would land after the private folder, with the version inserted
    // before ".exe".
    QTest::addColumn<QString>("wouldBe");
    // Where the name would point, from the private folder on: the case's own folders exist only
    // once the case runs.
    QTest::newRow("parent folder") << "../outside/pkg.exe"
                                   << "/../outside/pkg2.0.1.exe";
    QTest::newRow("absolute path") << "/tmp/x.exe"
                                   << "/tmp/x2.0.1.exe";
    QTest::newRow("backslash") << "a\\b.exe"
                               << "/a\\b2.0.1.exe";
    QTest::newRow("drive prefix") << "C:setup.exe"
                                  << "/C:setup2.0.1.exe";
}

void TestWorkflowDownload::packageNamesThatLeaveTheTemporaryFolder()
{
    QFETCH(QString, application);
    QFETCH(QString, wouldBe);
    // The private folder must exist before paths relative to it are made; cleanPath then resolves
    // them. For example, "/../outside/pkg2.0.1.exe" becomes an "outside" folder beside the private
    // folder.
    QVERIFY(QDir().mkpath(privateFolderPath()));
    wouldBe = QDir::cleanPath(privateFolderPath() + wouldBe);
    QVariantMap description = offeredUpdate(version);
    // The description's package name is replaced by the row's name; every other member stays
    // valid.
    description.insert("LanchApplication", application);
    ReferenceServer server;
    QVERIFY(startServer(server, description, 300 * 1024));

    // Files where the name points, matching the offered digest: a controller that looked there
    // would take them for a finished download; one that cleaned up would delete them.
    QVERIFY(QDir().mkpath(QFileInfo(wouldBe).absolutePath()));
    // A copy of the served package at that spot and one under its "_0" partial name, both of which
    // match the offered digest.
    QVERIFY(QFile::copy(servedPackage(), wouldBe));
    QVERIFY(QFile::copy(servedPackage(), wouldBe + "_0"));
    const QString original = readAll(servedPackage());

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});
    // No callback: the watch only records, and no dialog is expected.
    DialogWatch watch;
    startController(host);

    // An offer whose package could not be kept in the temporary folder is no offer: the silent
    // check fails quietly, and nothing is fetched, verified or deleted.
    QCOMPARE(runUntilQuit(30000), 0);
    QCOMPARE(watch.kinds(), QStringList());
    QCOMPARE(packageRequests(server), 0);
    QVERIFY(
        LogCapture::contains("invalid update description: no usable \"LanchApplication\" or \"Version\""));
    QVERIFY(!LogCapture::contains("checkMd5----"));
    // The copies are byte-for-byte unchanged, so nothing read, replaced or deleted them.
    QCOMPARE(readAll(wouldBe), original);
    QCOMPARE(readAll(wouldBe + "_0"), original);
    QCOMPARE(host.codes(), QStringList({"updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
}

void TestWorkflowDownload::failureKinds_data()
{
    // headline and sentence are the failure box's two texts; outcome is what the host hears after
    // the last button.
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("tryAgain"); // what "Try Again" repeats
    QTest::addColumn<QString>("outcome");  // what the host is told after "Quit" or "OK"
    const QString network = "Please make sure your network connection is working and try again.";
    // Both the unreachable address and the server's error show the same network sentence and
    // repeat the download.
    QTest::newRow("network") << "Download failed!" << network << "download"
                             << "downloadFailed";
    QTest::newRow("server error") << "Download failed!" << network << "download"
                                  << "downloadFailed";
    // Only a visible check shows this failure; its box has "OK" and no "Retry".
    QTest::newRow("invalid description") << "Update check failed!"
                                         << "The update server did not describe the update completely."
                                         << "nothing"
                                         << "checkFailed";
    QTest::newRow("package refused") << "Download failed!"
                                     << "The update package could not be verified."
                                     << "fresh download"
                                     << "packageRefused";
    // The four disk rows share one sentence and differ in what the retry repeats.
    QTest::newRow("disk") << "Download failed!"
                          << "There is not enough free disk space."
                          << "download"
                          << "downloadFailed";
    QTest::newRow("disk, read-only") << "Download failed!"
                                     << "There is not enough free disk space."
                                     << "lock"
                                     << "downloadFailed";
    QTest::newRow("disk, no room for the launcher's copy") << "Download failed!"
                                                           << "There is not enough free disk space."
                                                           << "hand-off"
                                                           << "downloadFailed";
    QTest::newRow("disk, the launcher's copy counted before the download")
        << "Download failed!"
        << "There is not enough free disk space."
        << "lock"
        << "downloadFailed";
    QTest::newRow("busy") << "Download failed!"
                          << "Another update of this product is already running."
                          << "lock"
                          << "downloadFailed";
    // "{cache}" stands for the case's cache folder.
    QTest::newRow("unsafe folder") << "Download failed!"
                                   << "The update cannot be kept safely in {cache}: another user owns it or "
                                      "can change it."
                                   << "lock"
                                   << "downloadFailed";
    // The hand-off fails after a verified download; this box has no second sentence.
    QTest::newRow("installer not started") << "The installer could not be started."
                                           << ""
                                           << "hand-off"
                                           << "downloadFailed";
}

// Each kind of failure, met as a user meets it: its own text, "Try Again" once (which repeats what
// failed and fails the same way again), then "Quit" or "OK", and the outcome the host is told.
void TestWorkflowDownload::failureKinds()
{
    QFETCH(QString, headline);
    QFETCH(QString, sentence);
    QFETCH(QString, tryAgain);
    QFETCH(QString, outcome);
    // The row's name selects the setup below, so names and the comparisons below must stay in
    // step.
    const QString kind = QString::fromLatin1(QTest::currentDataTag());

    // Kept for the whole case so that the small disk stays in place until the run ends.
    std::unique_ptr<SmallDisk> smallDisk;
    if (kind.startsWith("disk")) {
        // The package is kept in the updater's private folder, in the user's cache folder: one
        // too small for it, read-only, or with room for the package (600 KiB) and the worker's
        // log but not for the launcher's copy (2 MiB).
        smallDisk = kind == "disk, read-only" ? std::make_unique<SmallDisk>(128 * 1024, SmallDisk::ReadOnly)
                    : kind == "disk"          ? std::make_unique<SmallDisk>(128 * 1024)
                                              : std::make_unique<SmallDisk>(856 * 1024);
        // Skipped, not failed, where no small disk can be made.
        if (!smallDisk->isValid())
            QSKIP(qPrintable("no small disk for the cache folder: " + smallDisk->why()));
        // A cache folder is the user's alone.
        if (kind != "disk, read-only")
            QVERIFY(QFile::setPermissions(smallDisk->path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The cache folder moves to the small disk, and with it the private folder that keeps the
        // package.
        qputenv("XDG_CACHE_HOME", smallDisk->path().toLocal8Bit());
    }
    // A launcher folder large enough that its copy does not fit beside the package.
    if (kind.contains("launcher's copy"))
        workflowcase::useLauncher(workflowcase::LauncherFolder::Large);
    if (kind == "unsafe folder") {
        // A cache folder another user made, and the user cannot move aside: his updates have
        // nowhere safe to go.
        if (geteuid() != 0)
            QSKIP("another user's folder needs root to make");
        const QString cache = QDir::homePath() + "/strangers-cache";
        QVERIFY(QDir().mkpath(cache));
        // Hands the folder to another uid and gid, which only root can do.
        QCOMPARE(::chown(QFile::encodeName(cache).constData(), 65534, 65534), 0);
        qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
        // The expected sentence names the actual folder.
        sentence.replace("{cache}", cache);
    }
    QVariantMap description = offeredUpdate(version);
    // An announced Size of 600 KiB, matching the served package, lets the room for the package and
    // the launcher's copy be counted before anything is fetched.
    if (kind == "disk, the launcher's copy counted before the download")
        description.insert("Size", 600 * 1024);
    if (kind == "network")
        description.insert("DownloadURL", "http://127.0.0.1:1/packages/setup.exe");
    else if (kind == "server error")
        description.insert("DownloadURL", "{{server}}/packages/missing.exe");
    else if (kind == "invalid description")
        description.remove("MD5");
    else if (kind == "package refused")
        description.insert("MD5", "0123456789abcdef0123456789abcdef");
    if (kind == "installer not started")
        workflowcase::useLauncher(workflowcase::LauncherFolder::Missing);
    // Another run holds the package for the whole case.
    PackageLock otherRun;
    if (kind == "busy")
        QVERIFY(otherRun.lock(localPackage()));

    ReferenceServer server;
    QVERIFY(startServer(server, description, 600 * 1024));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = kind == "invalid description";
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    QList<DialogSighting> failures;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox" || sighting.text == "Download Complete!") {
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.text == headline) {
            failures << sighting;
            // "Try Again" the first time, where there is one; then "Quit" or "OK".
            const bool again = failures.size() == 1 && !sighting.leftButton.isEmpty();
            QVERIFY(dialogdriver::clickItem(dialog, again ? "buttonLeft" : "buttonRight"));
        }
    });
    startController(host);

    QCOMPARE(runUntilQuit(90000), 0);

    QVERIFY(!failures.isEmpty());
    for (const DialogSighting& failure : failures) {
        QCOMPARE(failure.text, headline);
        QCOMPARE(failure.text2, sentence);
    }
    // Log markers count how often the download was started and the hand-off begun.
    const int downloads = LogCapture::count("[in]:UpdateManager::download()");
    const int handOffs = LogCapture::count("[in]:MainWindow::onInstallation");
    if (tryAgain == "nothing") {
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().leftButton, QString());
        QCOMPARE(failures.first().rightButton, QString("OK"));
        QCOMPARE(downloads, 0);
    } else {
        QCOMPARE(failures.size(), 2);
        QCOMPARE(failures.first().leftButton, QString("Retry"));
        QCOMPARE(failures.first().rightButton, QString("Quit"));
        // One retry box for the whole run.
        QCOMPARE(failures.at(0).dialog.data(), failures.at(1).dialog.data());
    }
    if (tryAgain == "download") {
        QCOMPARE(downloads, 2);
        QCOMPARE(handOffs, 0);
    } else if (tryAgain == "fresh download") {
        // Downloaded whole again: the refused package was gone before the second request.
        QCOMPARE(downloads, 2);
        QCOMPARE(packageRequests(server), 2);
        QCOMPARE(LogCapture::lines().filter(QRegularExpression("^md5 check error$")).size(), 2);
    } else if (tryAgain == "lock") {
        // Each try stopped where the lock, or the room for the package, was wanted.
        const QString tried = kind == "busy" ? "another updater holds the package:"
                              : kind == "disk, the launcher's copy counted before the download"
                                  ? "not enough free space for the package and the launcher's copy:"
                                  : "the package cannot be locked, the private folder cannot be used:";
        QCOMPARE(
            LogCapture::lines().filter(QRegularExpression("^" + QRegularExpression::escape(tried))).size(),
            2);
        // None of these rows starts a download: the failure comes before it.
        QCOMPARE(downloads, 0);
    } else if (tryAgain == "hand-off") {
        // The verified package was handed off again; nothing was downloaded a second time.
        QCOMPARE(handOffs, 2);
        QCOMPARE(downloads, 1);
        QCOMPARE(packageRequests(server), 1);
        // A copy of the launcher that did not fit leaves nothing behind.
        QCOMPARE(QDir(QFileInfo(localPackage()).absolutePath())
                     .entryList({"InstallerProcess-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }
    // Whatever came before, the last message the host hears is the outcome.
    QCOMPARE(host.codes().last(), QString("updateOutcome"));
    QCOMPARE(reportedOutcome(host.messages()), outcome);
    QCOMPARE(recordedLaunches().size(), 0);
}

void TestWorkflowDownload::hostClosingDuringTheDownloadPhase_data()
{
    // stall holds the download after 64 KiB so that the host can go while it runs; closeOn is
    // matched against both the dialog's kind and its text.
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QString>("closeOn"); // the dialog on screen when the host goes
    QTest::newRow("downloading") << true << "ProgressBox";
    QTest::newRow("completion box") << false << "Download Complete!";
}

void TestWorkflowDownload::hostClosingDuringTheDownloadPhase()
{
    QFETCH(bool, stall);
    QFETCH(QString, closeOn);
    ReferenceServer server;
    QVERIFY(startServer(server, offeredUpdate(version), 4 * 1024 * 1024,
                        stall ? QStringList{"--stall-after", "65536"} : QStringList()));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    qint64 closedAt = -1;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox") {
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.kind == closeOn || sighting.text == closeOn) {
            // When downloading, the host waits for the first bytes of the partial file; at the
            // completion box it goes at once.
            whenever([stall] { return !stall || QFileInfo(localPackage() + "_0").size() > 0; },
                     [&] {
                         closedAt = LogCapture::now();
                         host.closeConnection();
                     });
        }
    });
    startController(host);

    QCOMPARE(runUntilQuit(60000), 0);
    const qint64 quitAt = LogCapture::now();

    QVERIFY(closedAt >= 0);
    // The controller quits within a second of the host going.
    QVERIFY2(quitAt - closedAt < 1000, qPrintable(QString::number(quitAt - closedAt)));
    // The host heard nothing after the reminder: no outcome is reported once it has gone.
    QCOMPARE(host.codes(), QStringList({"isUpdateReminder"}));
    QCOMPARE(recordedLaunches().size(), 0);
}

void TestWorkflowDownload::brokenPackageAddressEndsInTheRetryBox_data()
{
    QTest::addColumn<QString>("address");      // "{{server}}" stands for the reference server
    // Package requests that reach the reference server in each round: 1 for the 404, 0 where
    // nothing listens.
    QTest::addColumn<int>("requestsPerRound"); // of the package on the reference server
    QTest::newRow("404") << "{{server}}/packages/missing.exe" << 1;
    QTest::newRow("connection refused") << "http://127.0.0.1:1/packages/setup.exe" << 0;
}

void TestWorkflowDownload::brokenPackageAddressEndsInTheRetryBox()
{
    QFETCH(QString, address);
    QFETCH(int, requestsPerRound);
    QVariantMap description = offeredUpdate(version);
    description.insert("DownloadURL", address);
    ReferenceServer server;
    QVERIFY(startServer(server, description, 300 * 1024));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    QList<qint64> roundStarts;
    QList<qint64> failuresShown;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox") {
            // A round starts at "Update" and again at "Retry"; its end is when its retry box
            // appears.
            roundStarts << LogCapture::now();
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.text == "Download failed!") {
            failuresShown << sighting.atMs;
            if (failuresShown.size() == 1) {
                roundStarts << LogCapture::now();
                QVERIFY(dialogdriver::clickItem(dialog, "buttonLeft"));
            } else {
                QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
            }
        }
    });
    startController(host);

    QCOMPARE(runUntilQuit(60000), 0);
    QCOMPARE(watch.kinds(),
             QStringList({"UpdateInfoBox", "ProgressBox", "MessageTipBox", "ProgressBox", "MessageTipBox"}));
    QCOMPARE(failuresShown.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Each round must reach its retry box within 15 s.
        const qint64 took = failuresShown.at(i) - roundStarts.at(i);
        qDebug() << "round" << i << "ended in the retry box after" << took << "ms";
        QVERIFY2(took < 15000, qPrintable(QString::number(took)));
    }
    // "Retry" starts a fresh round; each round asks at most six times.
    QCOMPARE(server.requestLines().filter(QRegularExpression("^GET /packages/")).size(),
             2 * requestsPerRound);
    QCOMPARE(LogCapture::count("download failed, offering to try again:"), 2);
    QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("downloadFailed"));
    QVERIFY(!QFile::exists(localPackage() + "_0"));
    // The worker processes are gone within 5 s and no partial file is left.
    QTRY_VERIFY_WITH_TIMEOUT(childProcesses("DownLoadProcess").isEmpty(), 5000);
}

void TestWorkflowDownload::stalledDownloadShowsWhatIsOnDisk()
{
    // The server stops after 2000000 of the 5000000 bytes, so the box should settle at 2000000 /
    // 5000000 = 0.4.
    const qint64 size = 5000000;
    const qint64 stallAt = 2000000;
    ReferenceServer server;
    QVERIFY(startServer(server, offeredUpdate(version), size, {"--stall-after", QString::number(stallAt)}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    // QPointer because the box can be destroyed while the poll below still reads it.
    QPointer<MessageTipBase> progressBox;
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        else if (sighting.kind == "ProgressBox")
            progressBox = dialog;
    });
    startController(host);

    // The partial file is watched every millisecond: its last change is when the data stopped.
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = -1;
    qint64 lastChangeAt = -1;
    qint64 shownAt = -1;
    const float onDisk = float(stallAt) / float(size);
    // Every 1 ms for up to 30 s: note when the partial file last changed size and when the box
    // first shows 0.4. The poll ends once both have happened and the file holds exactly stallAt
    // bytes.
    QVERIFY(pollUntil(
        [&] {
            const qint64 now = QFileInfo(localPackage() + "_0").size();
            if (now != lastSize) {
                lastSize = now;
                lastChangeAt = clock.elapsed();
            }
            // Compared within 1e-6, since progressValue is a float computed from the byte counts.
            if (shownAt < 0 && progressBox &&
                qAbs(documentProperty(progressBox, "progressValue").toFloat() - onDisk) < 1e-6f)
                shownAt = clock.elapsed();
            return shownAt >= 0 && lastSize == stallAt;
        },
        30000, 1));
    qDebug() << "on-disk figure shown" << shownAt - lastChangeAt << "ms after the last byte";
    // The box must show the bytes on disk within 200 ms of the last one arriving; a box that was
    // ahead of the file gives a negative figure and passes.
    QVERIFY2(
        shownAt - lastChangeAt <= 200,
        qPrintable(
            QString("the box showed the bytes on disk %1 ms after the last").arg(shownAt - lastChangeAt)));
    // The download is stalled for good; closing the host ends the run within 5 s.
    host.closeConnection();
    QCOMPARE(runUntilQuit(5000), 0);
}

namespace {
// These variables pass this run's temporary folder, home, cache folder and server address to the
// partner process, which takes them over.
const char* const partnerTempVariable = "WORKFLOW_PARTNER_TMPDIR";
const char* const partnerHomeVariable = "WORKFLOW_PARTNER_HOME";
const char* const partnerCacheVariable = "WORKFLOW_PARTNER_CACHE";
const char* const partnerServerVariable = "WORKFLOW_PARTNER_SERVER";
} // namespace

void TestWorkflowDownload::secondRunForTheSamePackageLeavesItAlone()
{
    // The package answer comes late, so that this run is still downloading (its lock held, its
    // partial file open) while the second run offers the same update and is accepted.
    ReferenceServer server;
    // Only the package path answers after a 4000 ms delay, so this run holds the lock and the
    // partial file while the partner asks.
    QVERIFY(startServer(server, offeredUpdate(version), 2 * 1024 * 1024,
                        {"--delay", "4000", "--fault-path", "/packages/setup.exe"}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});

    QProcess partner;
    // Both output channels are merged, so that a failing partner shows everything it printed.
    partner.setProcessChannelMode(QProcess::MergedChannels);
    bool partnerDone = false;
    connect(&partner, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &partner,
            [&] { partnerDone = true; });
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox" || sighting.text == "Download Complete!") {
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
        } else if (sighting.kind == "ProgressBox" && partner.state() == QProcess::NotRunning) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(partnerTempVariable, QDir::tempPath());
            environment.insert(partnerHomeVariable, QDir::homePath());
            environment.insert(partnerCacheVariable, qEnvironmentVariable("XDG_CACHE_HOME"));
            environment.insert(partnerServerVariable, server.updateUrl());
            partner.setProcessEnvironment(environment);
            // Reruns this program with only secondRunPartner and no limit on warnings.
            partner.start(QCoreApplication::applicationFilePath(), {"secondRunPartner", "-maxwarnings", "0"});
        }
    });
    // The host lets this run end only once the second run is over, so that this run holds the
    // package all the while.
    connect(&host, &TestHost::messageReceived, &host, [&](const QVariantMap& message) {
        // "closeApp" comes after the launch; the connection is closed only once the partner has
        // also finished, so this run holds the package throughout.
        if (message.value("code") == "closeApp")
            whenever([&] { return partnerDone && !recordedLaunches().isEmpty(); },
                     [&] { host.closeConnection(); });
    });
    startController(host);

    QCOMPARE(runUntilQuit(90000), 0);
    const QString partnerOutput = QString::fromLocal8Bit(partner.readAll());
    QVERIFY2(partnerDone && partner.exitStatus() == QProcess::NormalExit && partner.exitCode() == 0,
             qPrintable(partnerOutput));
    // A skipped partner also exits with 0, so its PASS line is required.
    QVERIFY2(partnerOutput.contains("PASS   : TestWorkflowDownload::secondRunPartner()"),
             qPrintable(partnerOutput));
    // One hand-off, of the package this run fetched, whole.
    QCOMPARE(watch.sightings("MessageTipBox", "Download failed!").size(), 0);
    // Only this run reached the hand-off; the partner's "Quit" sent no "closeApp".
    QCOMPARE(host.count("closeApp"), 1);
    QCOMPARE(recordedLaunches().size(), 1);
    QCOMPARE(recordedLaunches().first().value(0), localPackage());
    QCOMPARE(readAll(localPackage()), readAll(servedPackage()));
}

void TestWorkflowDownload::secondRunPartner()
{
    // The second run of secondRunForTheSamePackageLeavesItAlone, started by the first with the
    // first's folders; on its own it has nothing to do.
    if (qEnvironmentVariableIsEmpty(partnerTempVariable))
        QSKIP("runs only as the second updater of secondRunForTheSamePackageLeavesItAlone");
    // Taking over the first run's temporary folder, home and cache folder makes localPackage() and
    // the private folder point at that run's files.
    qputenv("TMPDIR", qgetenv(partnerTempVariable));
    qputenv("HOME", qgetenv(partnerHomeVariable));
    qputenv("XDG_CACHE_HOME", qgetenv(partnerCacheVariable));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    // Same server, so the same version and package are offered.
    parameters.serverAddr = qEnvironmentVariable(partnerServerVariable);
    host.sendOnRegistration({{{"code", "setStyle"}, {"style", sampleStyleMap()}}, parameters.message()});
    // "Update" on the offer, then "Quit" on the failure box.
    DialogWatch watch([&](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox" || sighting.text == "Download failed!")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    startController(host);

    QCOMPARE(runUntilQuit(30000), 0);
    // Told that it cannot download now; its "Quit" left the other run's files as they were.
    QCOMPARE(watch.kinds(), QStringList({"UpdateInfoBox", "MessageTipBox"}));
    QCOMPARE(watch.sightings("MessageTipBox", "Download failed!").size(), 1);
    QVERIFY(LogCapture::contains("another updater holds the package:"));
    // One of the first run's files is still there, whichever stage it has reached.
    QVERIFY(QFile::exists(localPackage() + "_0") || QFile::exists(localPackage()));
    QCOMPARE(watch.sightings().at(1).text2, QString("Another update of this product is already running."));
    QCOMPARE(host.codes(), QStringList({"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("downloadFailed"));
    // This run started no download worker of its own.
    QVERIFY(childProcesses("DownLoadProcess").isEmpty());
}

// The test class is declared in this file, so the generated moc file included after this line is
// needed for its Q_OBJECT.
WORKFLOW_TEST_MAIN(TestWorkflowDownload)
#include "tst_workflow_download.moc"
