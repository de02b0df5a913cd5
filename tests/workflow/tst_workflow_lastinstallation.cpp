// What the launcher leaves for the next run: the record of how its installation ended, told to the
// host once ("lastInstallation") and never believed when it is malformed, foreign or old; and the
// clearing of what earlier runs left behind (launcher folders nobody uses, installed packages).
#include "dialogdriver.h"
#include "dialogwatch.h"
#include "filetext.h"
#include "installationrecord.h"
#include "leftoverfiles.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "privatefolder.h"
#include "referenceserver.h"
#include "runfolderuse.h"
#include "testhost.h"
#include "workflowcase.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// A record as the launcher writes one, ended a minute ago.
InstallationRecord sampleRecord(InstallationRecord::Outcome outcome)
{
    // Every field the told message carries is filled here, so recordIsToldOnceAndRemoved can
    // compare each one; exitCode, systemError and failure are left for the caller to set.
    InstallationRecord record;
    record.outcome = outcome;
    record.version = "2.0.1";
    record.package = privateFolderPath() + "/setup2.0.1.exe";
    // Sixty-four characters, the length of a SHA-256 in hex, so this digest passes, where the row
    // that puts "abc" in its place is refused.
    record.sha256 = QString(64, 'c');
    // A minute in the past, in UTC, keeps the record well inside the 30 days that
    // recordNotBelieved puts to the test.
    record.time = QDateTime::currentDateTimeUtc().addSecs(-60);
    record.detail = "as the launcher said it";
    return record;
}

// A silent check that finds nothing: the run ends by itself soon after.
QVariantMap noUpdate()
{
    // Built from an offer so that every other member stays as offeredUpdate makes it; only
    // NeedUpdate 0 turns it into a check that finds nothing, which is why later runs expect no
    // isUpdateReminder.
    QVariantMap description = offeredUpdate("2.0.2");
    description.insert("NeedUpdate", 0);
    return description;
}

// An installer that notes its run in $HOME/installed.txt and ends with `exitCode`.
bool writeInstaller(const QString& version, int exitCode)
{
    // The same folder runOnce gives the server with --packages, so each script written here can be
    // served.
    QDir().mkpath(QDir::homePath() + "/packages");
    // The script appends, so two installations leave two lines in installed.txt; the name
    // setup-<version>.exe must match the package name passed to offeredUpdate.
    return writeFile(QDir::homePath() + "/packages/setup-" + version + ".exe",
                     QString("#!/bin/sh\necho 'installed %1' >> \"$HOME/installed.txt\"\nexit %2\n")
                         .arg(version)
                         .arg(exitCode)
                         .toUtf8());
}

// One run of the updater, as the host at `installedVersion` starts it against `description`:
// the offer is taken, the package installed directly by the real launcher, and the host closes the
// connection after "closeApp". The controller goes at the end, as the updater's process would.
QStringList runOnce(const QString& installedVersion, const QVariantMap& description,
                    QList<QVariantMap>* messages = nullptr)
{
    // Each call starts its own server, host and controller; what carries over to the next call
    // lives in the home and private folders: the record, the launcher folders, the packages.
    ReferenceServer server;
    // On failure a one-line list names the cause, so the caller's QCOMPARE against the expected
    // codes fails and prints why.
    if (!server.start({"--description", writeDescription(QDir::homePath(), description), "--packages",
                       QDir::homePath() + "/packages"}))
        return {"the server did not start"};
    TestHost host;
    if (!host.listen())
        return {"the host did not listen"};
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    // The version the host says it has; installerResultReachesTheNextRun passes 2.0.0 after a
    // failed installation and 2.0.1 after a successful one.
    parameters.version = installedVersion;
    parameters.isDirectInstallation = true;
    // The parameters go out as the updater registers, with no separate send to time.
    host.sendOnRegistration({parameters.message()});
    // Closing the connection on closeApp plays the host quitting, as the comment above says, so
    // the run can end.
    QObject::connect(&host, &TestHost::messageReceived, &host, [&host](const QVariantMap& message) {
        if (message.value("code") == "closeApp")
            host.closeConnection();
    });
    // Only the update offer is answered, by clicking its right-hand button; any other dialog is
    // seen but not touched.
    DialogWatch watch([](MessageTipBase* dialog, const DialogSighting& sighting) {
        if (sighting.kind == "UpdateInfoBox")
            QVERIFY(dialogdriver::clickItem(dialog, "buttonRight"));
    });
    // The real launcher is the one that runs the installer script, which is what writes
    // installed.txt and leaves the installation record.
    workflowcase::useLauncher(workflowcase::LauncherFolder::Real);
    MainWindow* controller = workflowcase::newController("UpdateClient", host.url(), "en", shortTimings());
    // The exit code of the loop; anything but 0 replaces the codes with a line that names it.
    const int exitCode = runUntilQuit(60000);
    // Deleted after the loop, as the updater's process would end; the host still lives, so its
    // messages and codes are read after.
    delete controller;
    if (messages)
        *messages = host.messages();
    return exitCode == 0 ? host.codes() : QStringList{QString("the run ended with %1").arg(exitCode)};
}

// The launcher's record of the hand-off just made, once the launcher has ended.
bool waitForLauncher()
{
    // Done means both: the record file exists and no InstallerProcess-* folder is still marked in
    // use, so the next run does not meet a launcher folder that is still held.
    return QTest::qWaitFor(
        [] {
            if (!QFile::exists(InstallationRecord::path()))
                return false;
            const QStringList folders =
                QDir(privateFolderPath()).entryList({"InstallerProcess-*"}, QDir::Dirs);
            // none_of is true for an empty list, so the wait also ends once the launcher's folder
            // has been removed.
            return std::none_of(folders.cbegin(), folders.cend(), [](const QString& folder) {
                return RunFolderUse::inUse(privateFolderPath() + "/" + folder);
            });
        },
        30000);
}

// Returns the first message with the code, or an empty map, whose values read as empty text or 0
// and fail the comparisons that follow.
QVariantMap messageOf(const QList<QVariantMap>& messages, const QString& code)
{
    for (const QVariantMap& message : messages) {
        if (message.value("code") == code)
            return message;
    }
    return {};
}

} // namespace

class TestWorkflowLastInstallation : public QObject
{
    Q_OBJECT

private slots:
    // begin and end wrap each test function, once for every data row; initTestCase installs the
    // log capture once for all of them.
    void init() { workflowcase::begin(); }
    void cleanup() { workflowcase::end(); }
    void initTestCase() { LogCapture::install(); }
    void recordIsToldOnceAndRemoved_data();
    void recordIsToldOnceAndRemoved();
    void recordNotBelieved_data();
    void recordNotBelieved();
    void unusedRunFoldersAreRemoved_data();
    void unusedRunFoldersAreRemoved();
    void installerResultReachesTheNextRun_data();
    void installerResultReachesTheNextRun();
    void twoUpdatesAndACheckLeaveAClearFolder();
};

void TestWorkflowLastInstallation::recordIsToldOnceAndRemoved_data()
{
    QTest::addColumn<int>("outcome");
    // Holds only the optional members a row sets; a missing key reads as an invalid QVariant, so
    // the told message must also leave out whatever the row leaves out.
    QTest::addColumn<QVariantMap>("members"); // besides "code", "outcome", "version", "sha256", "time"

    using Outcome = InstallationRecord::Outcome;
    QTest::newRow("installed") << int(Outcome::Installed) << QVariantMap{{"exitCode", 0}};
    QTest::newRow("the installer failed with 3")
        << int(Outcome::InstallerFailed) << QVariantMap{{"exitCode", 3}};
    QTest::newRow("the prompt was declined") << int(Outcome::Declined) << QVariantMap{{"systemError", 1223}};
    QTest::newRow("not a program") << int(Outcome::NotStarted)
                                   << QVariantMap{{"systemError", 193}, {"failure", "badFormat"}};
    QTest::newRow("not started, no system code")
        << int(Outcome::NotStarted) << QVariantMap{{"failure", "other"}};
    // A refused package carries none of exitCode, systemError or failure.
    QTest::newRow("package refused") << int(Outcome::PackageRefused) << QVariantMap();
}

void TestWorkflowLastInstallation::recordIsToldOnceAndRemoved()
{
    QFETCH(int, outcome);
    QFETCH(QVariantMap, members);
    // An empty string means the private folder is ready; any other text is the error.
    QVERIFY(preparePrivateFolder().isEmpty());
    InstallationRecord record = sampleRecord(InstallationRecord::Outcome(outcome));
    if (members.contains("exitCode"))
        record.exitCode = members.value("exitCode").toInt();
    if (members.contains("systemError"))
        record.systemError = members.value("systemError").toLongLong();
    // Set for every row; with no "failure" key it becomes an empty string.
    record.failure = members.value("failure").toString();
    QString error;
    QVERIFY2(record.write(InstallationRecord::path(), &error), qPrintable(error));

    // Two runs against one record: the first must tell it and remove it, the second must find
    // nothing.
    for (int run = 0; run < 2; ++run) {
        TestHost host;
        QVERIFY(host.listen());
        // Gone before the next host comes: its closing connection would end the next run's loop.
        std::unique_ptr<MainWindow> controller(
            workflowcase::newController("UpdateClient", host.url(), "en", shortTimings()));
        QVERIFY(host.waitForRegistration(5000));
        // LogCapture counts across both runs, so waiting for run + 1 lines shows that this run has
        // looked for the record.
        QTRY_COMPARE(LogCapture::count("[in]:MainWindow::reportLastInstallation"), run + 1);
        // A message on its way would arrive within this.
        QTest::qWait(200);
        if (run == 1) {
            // Told once: the second run finds nothing.
            QCOMPARE(host.count("lastInstallation"), 0);
            break;
        }
        // lastInstallation is the only code this host receives.
        QCOMPARE(host.codes(), QStringList({"lastInstallation"}));
        const QVariantMap told = host.messages().first();
        QCOMPARE(told.value("outcome").toString(), InstallationRecord::outcomeName(record.outcome));
        QCOMPARE(told.value("version").toString(), QString("2.0.1"));
        QCOMPARE(told.value("sha256").toString(), record.sha256);
        // Compared as a parsed time, so the text must be ISO with milliseconds; the milliseconds
        // of the current time that sampleRecord used survive the round trip.
        QCOMPARE(QDateTime::fromString(told.value("time").toString(), Qt::ISODateWithMs), record.time);
        QCOMPARE(told.value("detail").toString(), record.detail);
        // For each optional member, present in the row or not, the message must agree; when both
        // lack it, two invalid variants compare equal.
        for (const char* member : {"exitCode", "systemError", "failure"})
            QCOMPARE(told.value(member), members.value(member));
        // Told, then removed: this is what leaves the second run with nothing to tell.
        QVERIFY(!QFile::exists(InstallationRecord::path()));
        QVERIFY(LogCapture::contains("last installation: " + InstallationRecord::outcomeName(record.outcome) +
                                     " version 2.0.1"));
    }
}

void TestWorkflowLastInstallation::recordNotBelieved_data()
{
    QTest::addColumn<QByteArray>("content"); // "{link}" and "{folder}" put those at the name
    QTest::addColumn<bool>("othersMayWrite");
    QTest::addColumn<QString>("reason");

    // Turns a record into JSON with one member dropped, or replaced when replace is given:
    // json(installed, "time") drops the time, json(installed, "time", "yesterday") puts text there
    // that is no time.
    const auto json = [](InstallationRecord record, const QString& remove = QString(),
                         const QVariant& replace = QVariant()) {
        QVariantMap map = QJsonDocument::fromJson(record.toJson()).object().toVariantMap();
        if (!remove.isEmpty()) {
            map.remove(remove);
            if (replace.isValid())
                map.insert(remove, replace);
        }
        return QJsonDocument::fromVariant(map).toJson();
    };
    using Outcome = InstallationRecord::Outcome;
    InstallationRecord installed = sampleRecord(Outcome::Installed);
    installed.exitCode = 0;
    InstallationRecord old = installed;
    // 31 days and, below, 29 days sit on either side of the limit named by the reason "more than
    // 30 days ago".
    old.time = QDateTime::currentDateTimeUtc().addDays(-31);
    InstallationRecord almostOld = installed;
    almostOld.time = QDateTime::currentDateTimeUtc().addDays(-29);

    QTest::newRow("not JSON") << QByteArray("installed, honestly") << false << "it is not a JSON object";
    QTest::newRow("a JSON array") << QByteArray("[]") << false << "it is not a JSON object";
    QTest::newRow("an outcome of nobody's") << json(installed, "outcome", "reinstalled") << false
                                            << "its outcome \"reinstalled\" is not one of the launcher's";
    QTest::newRow("installed, with exit code 3")
        << json(installed, "exitCode", 3) << false << "its exit code does not fit its outcome";
    QTest::newRow("installed, without an exit code")
        << json(installed, "exitCode") << false << "its exit code does not fit its outcome";
    QTest::newRow("without a time") << json(installed, "time") << false << "it has no text \"time\"";
    QTest::newRow("a time that is none")
        << json(installed, "time", "yesterday") << false << "its time is not a time in UTC";
    QTest::newRow("without the package's digest")
        << json(installed, "sha256", "abc") << false << "it names no package with its SHA-256";
    QTest::newRow("31 days old") << old.toJson() << false << "more than 30 days ago";
    // The only row with write permission for others; its content is well formed, so the permission
    // alone must get it refused.
    QTest::newRow("well formed, but others may write it") << installed.toJson() << true << "others can write";
    // "{link}" and "{folder}" are not written as they stand: the test puts a link or a folder at
    // the record's path in their place.
    QTest::newRow("a link to a record elsewhere") << QByteArray("{link}") << false << "it is a symbolic link";
    QTest::newRow("a folder") << QByteArray("{folder}") << false << "it is not a regular file";
    // The one row that is believed, so that the rows above show the rules, not a record never read.
    QTest::newRow("29 days old: believed") << almostOld.toJson() << false << QString();
}

void TestWorkflowLastInstallation::recordNotBelieved()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, othersMayWrite);
    QFETCH(QString, reason);
    QVERIFY(preparePrivateFolder().isEmpty());
    const QString path = InstallationRecord::path();
    // The link's target lives in another temporary folder, so the check at the end can show that
    // only the link went and its target stayed.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("lastInstallation.json");
    InstallationRecord installed = sampleRecord(InstallationRecord::Outcome::Installed);
    installed.exitCode = 0;
    if (content == "{link}") {
        QVERIFY(writeFile(target, installed.toJson()));
        QVERIFY(QFile::link(target, path));
    } else if (content == "{folder}") {
        // A folder with something inside it, standing where the record should be.
        QVERIFY(QDir().mkpath(path + "/inside"));
    } else {
        QVERIFY(writeFile(path, content));
        if (othersMayWrite)
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOther));
    }
    // A null reason marks the believed row: QString() in the data is null, where an empty string
    // would not be.
    const bool believed = reason.isNull();

    TestHost host;
    QVERIFY(host.listen());
    workflowcase::newController("UpdateClient", host.url(), "en", shortTimings());
    QVERIFY(host.waitForRegistration(5000));
    QTRY_COMPARE(LogCapture::count("[in]:MainWindow::reportLastInstallation"), 1);
    // Gives a lastInstallation message that is on its way time to arrive before its absence is
    // asserted.
    QTest::qWait(200);

    QCOMPARE(host.count("lastInstallation"), believed ? 1 : 0);
    // Each refused record logs this line with its path; the row's reason must appear somewhere in
    // the captured lines.
    QCOMPARE(LogCapture::contains("installation record not believed, removed: " + path), !believed);
    if (!believed)
        QVERIFY2(LogCapture::contains(reason), qPrintable(LogCapture::lines().join('\n')));
    // Gone either way, and nothing behind a link is touched.
    QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
    if (content == "{link}")
        QVERIFY(QFile::exists(target));
}

void TestWorkflowLastInstallation::unusedRunFoldersAreRemoved_data()
{
    // What lies in the folder: a folder, a file or a link to a folder elsewhere, under this name;
    // whether this process holds the folder's mark, as a running launcher or updater does.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("removed");
    // "folder" is a folder with no mark, "marked" one whose mark was taken with RunFolderUse::hold
    // and then kept or released.
    QTest::newRow("an earlier run's folder, made a moment ago, nobody uses it")
        << "folder"
        << "InstallerProcess-a1B2c3" << false << true;
    QTest::newRow("an earlier run's folder whose mark nobody holds")
        << "marked"
        << "InstallerProcess-Zz9yY8" << false << true;
    QTest::newRow("a folder whose launcher runs") << "marked"
                                                  << "InstallerProcess-q1w2e3" << true << false;
    // The rows show which names count: a suffix such as a1B2c3 is removed when unused, while
    // -notes and the bare name stay even then.
    QTest::newRow("another name") << "folder"
                                  << "InstallerProcess-notes" << false << false;
    QTest::newRow("the installed launcher's name") << "folder"
                                                   << "InstallerProcess" << false << false;
    QTest::newRow("a file named as a run folder") << "file"
                                                  << "InstallerProcess-f1l2e3" << false << false;
    // A link is left in place even though its target holds a mark file.
    QTest::newRow("a link named as a run folder") << "link"
                                                  << "InstallerProcess-l1n2k3" << false << false;
}

void TestWorkflowLastInstallation::unusedRunFoldersAreRemoved()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, held);
    QFETCH(bool, removed);
    // A temporary parent rather than the private folder, so removeUnusedRunFolders is put to the
    // test on its own.
    QTemporaryDir parent;
    QTemporaryDir elsewhere;
    QVERIFY(parent.isValid() && elsewhere.isValid());
    const QString path = parent.filePath(name);
    // kept.txt lies outside the parent and must survive every row, the link row included.
    const QString kept = elsewhere.filePath("kept.txt");
    QVERIFY(writeFile(kept, "kept"));
    RunFolderUse use;
    if (kind == "folder" || kind == "marked") {
        QVERIFY(QDir().mkpath(path + "/nested"));
        QVERIFY(writeFile(path + "/nested/InstallationProcess", "launcher"));
        if (kind == "marked") {
            QString error;
            QVERIFY2(use.hold(path, &error), qPrintable(error));
            // Hold and then release leaves a mark that nobody holds, as a launcher that has ended
            // would leave it.
            if (!held)
                use.release();
        }
    } else if (kind == "file") {
        QVERIFY(writeFile(path, "not a folder"));
    } else {
        // A mark file in the link's target that nobody holds; the link must still stay.
        QVERIFY(writeFile(elsewhere.filePath(RunFolderUse::markName), ""));
        QVERIFY(QFile::link(elsewhere.path(), path));
    }
    // Checks the setup before the call: inUse must agree with held, or the row would not test what
    // its name says.
    if (kind == "folder" || kind == "marked")
        QCOMPARE(RunFolderUse::inUse(path), held);

    removeUnusedRunFolders(parent.path());
    // exists follows the link, so isSymLink is what shows a link still standing.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(LogCapture::contains("removed the launcher folder of an earlier run: " + path), removed);
    QVERIFY(QFile::exists(kept));
}

void TestWorkflowLastInstallation::installerResultReachesTheNextRun_data()
{
    QTest::addColumn<int>("installerExitCode");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("the installer succeeds") << 0 << "installed";
    QTest::newRow("the installer fails with 3") << 3 << "installerFailed";
}

// The road through the real launcher, which starts the installer with QProcess here: the record
// it leaves reaches the host at the next run.
void TestWorkflowLastInstallation::installerResultReachesTheNextRun()
{
    QFETCH(int, installerExitCode);
    QFETCH(QString, outcome);
    QVERIFY(writeInstaller("2.0.1", installerExitCode));
    // 2.0.0 is offered 2.0.1 under the package name that writeInstaller used for the script.
    QCOMPARE(runOnce("2.0.0", offeredUpdate("2.0.1", "setup-2.0.1.exe")),
             QStringList({"isUpdateReminder", "updateOutcome", "closeApp"}));
    // The second run must not start before the launcher has written its record and let go of its
    // folder.
    QVERIFY2(waitForLauncher(), qPrintable(LogCapture::lines().join('\n')));
    QCOMPARE(textOfFile(QDir::homePath() + "/installed.txt"), QString("installed 2.0.1\n"));

    // A failed installation leaves the host at its version; a successful one moves it on.
    QList<QVariantMap> messages;
    // lastInstallation comes first and there is no isUpdateReminder, since noUpdate offers
    // nothing.
    QCOMPARE(runOnce(installerExitCode == 0 ? "2.0.1" : "2.0.0", noUpdate(), &messages),
             QStringList({"lastInstallation", "updateOutcome"}));
    const QVariantMap told = messageOf(messages, "lastInstallation");
    QCOMPARE(told.value("outcome").toString(), outcome);
    QCOMPARE(told.value("exitCode").toInt(), installerExitCode);
    // exitCode must be present in the message, not read as 0 from a missing key, which would let
    // the row that succeeds pass the line above.
    QVERIFY(told.contains("exitCode"));
    QCOMPARE(told.value("version").toString(), QString("2.0.1"));
    // The digest must be that of the package the server served, hashed here from the file in the
    // packages folder.
    QCOMPARE(told.value("sha256").toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash(bytesOfFile(QDir::homePath() + "/packages/setup-2.0.1.exe"),
                                          QCryptographicHash::Sha256)
                     .toHex()));
    // The package stays for another try while its version is not installed.
    QCOMPARE(QFile::exists(privateFolderPath() + "/setup2.0.1.exe"), installerExitCode != 0);
}

// Three runs in a row: each installation's record is told at the run after it, and the last run,
// which finds no update, must leave the private folder empty.
void TestWorkflowLastInstallation::twoUpdatesAndACheckLeaveAClearFolder()
{
    QVERIFY(writeInstaller("2.0.1", 0));
    QVERIFY(writeInstaller("2.0.2", 0));
    QCOMPARE(runOnce("2.0.0", offeredUpdate("2.0.1", "setup-2.0.1.exe")),
             QStringList({"isUpdateReminder", "updateOutcome", "closeApp"}));
    QVERIFY2(waitForLauncher(), qPrintable(LogCapture::lines().join('\n')));
    // The second run tells the first installation's record before its own offer.
    QCOMPARE(runOnce("2.0.1", offeredUpdate("2.0.2", "setup-2.0.2.exe")),
             QStringList({"lastInstallation", "isUpdateReminder", "updateOutcome", "closeApp"}));
    QVERIFY2(waitForLauncher(), qPrintable(LogCapture::lines().join('\n')));
    // The third run tells the second installation's record; the script has run once for each
    // version.
    QCOMPARE(runOnce("2.0.2", noUpdate()), QStringList({"lastInstallation", "updateOutcome"}));
    QCOMPARE(textOfFile(QDir::homePath() + "/installed.txt"), QString("installed 2.0.1\ninstalled 2.0.2\n"));

    // Nothing left: no launcher folder, no package, no lock, no record.
    QCOMPARE(QDir(privateFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

WORKFLOW_TEST_MAIN(TestWorkflowLastInstallation)
#include "tst_workflow_lastinstallation.moc"
