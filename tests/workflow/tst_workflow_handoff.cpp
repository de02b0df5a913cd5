// The pieces of the installation hand-off: the package's place and name check, its digest, its
// lock, the copy of the launcher folder, and the launcher started once per run.
#include "dialogwatch.h"
#include "directorycopy.h"
#include "filetext.h"
#include "launcherfolder.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "messageformat.h"
#include "packagefile.h"
#include "packagelock.h"
#include "privatefolder.h"
#include "runfolderuse.h"
#include "testhost.h"
#include "workflowcase.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using workflowcase::LauncherFolder;

namespace {

// Runs a local event loop until the timer quits it, so sockets, queued calls and child-process
// signals keep being handled while the case waits, unlike a plain sleep that would block the
// thread.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The controller checks the package as it does after a download; the hand-off then starts only
// this file, and only while it still has this digest.
bool verifyPackage(MainWindow* controller, const QString& path)
{
    // The bytes include the path, so packages at different paths get different contents and
    // digests.
    if (!writeFile(path, "installer " + path.toUtf8()))
        return false;
    // The digest is taken from what is on disk after the write, so checkMd5 is asked about exactly
    // the bytes that the hand-off will later find.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytesOfFile(path), QCryptographicHash::Md5).toHex());
    bool matched = false;
    // invokeMethod reaches the controller's invokable by name and returns false if the call cannot
    // be made; the result is true only when the call happened and checkMd5 reported a match.
    return QMetaObject::invokeMethod(controller, "checkMd5", Q_RETURN_ARG(bool, matched),
                                     Q_ARG(QString, path), Q_ARG(QString, digest)) &&
           matched;
}

// Shared package description; packageFileName turns it into "setup2.0.1.exe", as the first
// packagePath row shows, and several cases lock, verify or hand off that file.
const QVariantHash setupDescription{{"LanchApplication", "setup.exe"}, {"Version", "2.0.1"}};

// The files the recording launcher was started from, one per start.
QStringList launcherPrograms()
{
    // Reads a file in the home folder; a missing file gives an empty list, and SkipEmptyParts
    // drops the empty entry that follows the last newline.
    return QString::fromUtf8(bytesOfFile(QDir::homePath() + "/launcher-programs.txt"))
        .split('\n', Qt::SkipEmptyParts);
}

// An update server that takes the query and never answers: the check stays under way while the
// case hands off by hand.
QString silentServer(QTcpServer& server)
{
    // Listens on a port the system picks, read back with serverPort(); no newConnection handler
    // exists, so a query gets no reply. An empty string comes back when listening fails.
    return server.listen(QHostAddress::LocalHost)
               ? QString("http://127.0.0.1:%1/update").arg(server.serverPort())
               : QString();
}

MainWindow::Timings withoutHost()
{
    // Long enough that no connection is tried while the case runs.
    MainWindow::Timings timings;
    // 24 * 3600 * 1000 = 86,400,000 ms, which still fits in an int.
    timings.connectDelayMs = 24 * 3600 * 1000;
    return timings;
}

} // namespace

// Each private slot is a test function; a function with a matching _data slot runs once per row
// added there.
class TestWorkflowHandoff : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every row of every test function, with cleanup() after it, so each row starts
    // from the same prepared state.
    void init() { workflowcase::begin(); }
    void cleanup() { workflowcase::end(); }
    // Runs once before any case, so the log counts and contains checks below see every line
    // written by the code under test.
    void initTestCase() { LogCapture::install(); }

    void packagePath_data();
    void packagePath();
    void unsafePackageNames_data();
    void unsafePackageNames();
    void digestReadInPiecesMatchesOneShot_data();
    void digestReadInPiecesMatchesOneShot();
    void checkMd5_data();
    void checkMd5();
    void copyDirectoryFilesCopiesTheTree();
    void copyDirectoryFilesFailures_data();
    void copyDirectoryFilesFailures();
    void staleLocksAreReplaced_data();
    void staleLocksAreReplaced();
    void finishedRunFoldersAreRemoved_data();
    void finishedRunFoldersAreRemoved();
    void racingUpdatersHaveOneHolder();
    void lockRefusalNamesItsCause_data();
    void lockRefusalNamesItsCause();
    void launcherStartsOncePerRun_data();
    void launcherStartsOncePerRun();
    void handOffThatCannotHappenKeepsTheHost_data();
    void handOffThatCannotHappenKeepsTheHost();
};

void TestWorkflowHandoff::packagePath_data()
{
    QTest::addColumn<QVariantHash>("description");
    QTest::addColumn<QString>("fileName");
    // The name is the application name with ".exe" removed, followed by the version and ".exe":
    // "setup.exe" with "2.0.1" gives "setup2.0.1.exe".
    QTest::newRow("setup.exe 2.0.1") << QVariantHash{{"LanchApplication", "setup.exe"}, {"Version", "2.0.1"}}
                                     << "setup2.0.1.exe";
    // The removal is case-sensitive: "Setup.EXE" keeps its ".EXE", and ".exe" is still appended
    // after the version.
    QTest::newRow("upper-case extension kept")
        << QVariantHash{{"LanchApplication", "Setup.EXE"}, {"Version", "2.0.1"}} << "Setup.EXE2.0.1.exe";
    // Every occurrence is removed, not only a trailing one: "a.exeb.exe" loses both and becomes
    // "ab", then "3.exe" is appended.
    QTest::newRow("every .exe removed")
        << QVariantHash{{"LanchApplication", "a.exeb.exe"}, {"Version", "3"}} << "ab3.exe";
    // With no keys, both parts are empty and only ".exe" remains.
    QTest::newRow("keys missing") << QVariantHash{} << ".exe";
}

void TestWorkflowHandoff::packagePath()
{
    QFETCH(QVariantHash, description);
    QFETCH(QString, fileName);
    QCOMPARE(packageFileName(description), fileName);
    // In the user's own cache folder, where no other user can put anything first.
    QCOMPARE(packageFilePath(description),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Update/private/" +
                 fileName);
}

void TestWorkflowHandoff::unsafePackageNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("safe");
    // Dots inside a name are allowed; the refused rows contain a separator, a parent reference, a
    // root or a drive prefix.
    QTest::newRow("plain") << "setup2.0.1.exe" << true;
    QTest::newRow("only the extension") << ".exe" << true;
    QTest::newRow("dots inside a version") << "setup1.2.3.exe" << true;
    QTest::newRow("parent folder") << "../x2.0.exe" << false;
    // Refused even though no separator follows, so a leading ".." on its own is enough to refuse
    // the name.
    QTest::newRow("dot-dot without separator") << "..x2.0.exe" << false;
    QTest::newRow("root prefix") << "/tmp/x2.0.exe" << false;
    QTest::newRow("backslash") << "a\\b2.0.exe" << false;
    QTest::newRow("drive prefix") << "C:x2.0.exe" << false;
    QTest::newRow("drive and backslash") << "C:\\x2.0.exe" << false;
}

void TestWorkflowHandoff::unsafePackageNames()
{
    QFETCH(QString, fileName);
    QFETCH(bool, safe);
    // An empty reason means the name is accepted; any other text names why it is refused.
    QCOMPARE(unsafePackageNameReason(fileName).isEmpty(), safe);
}

void TestWorkflowHandoff::digestReadInPiecesMatchesOneShot_data()
{
    QTest::addColumn<qint64>("size");
    // 1024 * 1024 = 1,048,576 bytes. The rows straddle multiples of this size, so a piecewise read
    // that dropped or repeated a partial last piece would give a digest different from the
    // one-shot hash.
    const qint64 piece = 1024 * 1024;
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one byte short of a piece") << piece - 1;
    QTest::newRow("exactly one piece") << piece;
    QTest::newRow("one byte past a piece") << piece + 1;
    QTest::newRow("several pieces and a rest") << 3 * piece + 12345;
}

void TestWorkflowHandoff::digestReadInPiecesMatchesOneShot()
{
    QFETCH(qint64, size);
    const QString path = QDir::tempPath() + "/digest.bin";
    QVERIFY(writePackage(path, size));
    const QString oneShot =
        QString::fromLatin1(QCryptographicHash::hash(bytesOfFile(path), QCryptographicHash::Md5).toHex());
    PackageDigests digests;
    // The result must be Ok before the md5 field counts; it is compared with toHex(), which gives
    // lower-case hex.
    QCOMPARE(filePackageDigests(path, &digests), DigestResult::Ok);
    QCOMPARE(digests.md5, oneShot);
}

void TestWorkflowHandoff::checkMd5_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("matches");
    // The digest that the empty-file rows compare an empty file against.
    const QString emptyDigest = "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("empty file, lower-case digest") << QByteArray("") << emptyDigest << true;
    // The same digest in upper case is refused, so the comparison is case-sensitive.
    QTest::newRow("empty file, upper-case digest") << QByteArray("") << emptyDigest.toUpper() << false;
    // An empty expected digest never matches, even for an empty file.
    QTest::newRow("empty expected digest") << QByteArray("") << QString() << false;
    QTest::newRow("content") << QByteArray("package")
                             << QString::fromLatin1(
                                    QCryptographicHash::hash("package", QCryptographicHash::Md5).toHex())
                             << true;
    // One changed byte in the file makes the digest of "package" no longer match.
    QTest::newRow("other content")
        << QByteArray("packagf")
        << QString::fromLatin1(QCryptographicHash::hash("package", QCryptographicHash::Md5).toHex()) << false;
    // QByteArray() is null while QByteArray("") is empty but not null, so this row writes no file
    // at all.
    QTest::newRow("no file") << QByteArray() << emptyDigest << false;
}

void TestWorkflowHandoff::checkMd5()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(bool, matches);
    const QString path = QDir::tempPath() + "/checked.exe";
    // Removes the previous row's file, so the "no file" row really finds nothing at the path.
    QFile::remove(path);
    if (!content.isNull())
        QVERIFY(writeFile(path, content));
    // withoutHost() keeps the controller from trying a connection while checkMd5 is called
    // directly.
    MainWindow controller("UpdateClient", "ws://127.0.0.1:1", "en", withoutHost());

    // The capture keeps lines from earlier rows, so only the growth over this baseline is
    // attributed to this call.
    const int openFailures = LogCapture::count("checkMd5----file.open fail");
    // Starts at the opposite of the expected answer, so a call that never wrote the result fails
    // the compare.
    bool result = !matches;
    QVERIFY(QMetaObject::invokeMethod(&controller, "checkMd5", Q_RETURN_ARG(bool, result),
                                      Q_ARG(QString, path), Q_ARG(QString, expected)));
    QCOMPARE(result, matches);
    // A missing file logs exactly one open failure; an existing file, empty or not, logs none.
    QCOMPARE(LogCapture::count("checkMd5----file.open fail") - openFailures, content.isNull() ? 1 : 0);
}

void TestWorkflowHandoff::copyDirectoryFilesCopiesTheTree()
{
    QTemporaryDir root;
    const QString from = root.path() + "/from";
    const QString to = root.path() + "/to";
    QVERIFY(writeFile(from + "/InstallationProcess.exe", "new launcher"));
    QVERIFY(writeFile(from + "/.hidden", "hidden"));
    QVERIFY(writeFile(from + "/lib/plugins/a.so", "a"));
    QVERIFY(writeFile(from + "/lib/b.so", "b"));
    // The old target is longer than the new content, so a copy that wrote over it without
    // truncating would leave an old tail and fail the compare below.
    QVERIFY(writeFile(to + "/InstallationProcess.exe", "old launcher, longer than the new one"));
    QVERIFY(writeFile(to + "/stale.txt", "left alone"));

    // The third argument true lets existing target files be overwritten.
    QVERIFY(copyDirectoryFiles(from, to, true));

    QCOMPARE(bytesOfFile(to + "/InstallationProcess.exe"), QByteArray("new launcher"));
    QCOMPARE(bytesOfFile(to + "/lib/plugins/a.so"), QByteArray("a"));
    QCOMPARE(bytesOfFile(to + "/lib/b.so"), QByteArray("b"));
    // Dot-files in the source are not copied.
    QVERIFY(!QFile::exists(to + "/.hidden"));
    // Files only in the target are left in place; the copy adds and overwrites but never deletes.
    QCOMPARE(bytesOfFile(to + "/stale.txt"), QByteArray("left alone"));
}

void TestWorkflowHandoff::copyDirectoryFilesFailures_data()
{
    QTest::addColumn<QString>("target"); // relative to the case's folder
    QTest::addColumn<bool>("cover");
    // With the overwrite flag false, an existing target file makes the whole copy fail.
    QTest::newRow("existing file kept without cover") << "to" << false;
    // The target's parent is missing, so the copy fails even with the overwrite flag set.
    QTest::newRow("parent of the target missing") << "missing/to" << true;
}

void TestWorkflowHandoff::copyDirectoryFilesFailures()
{
    QFETCH(QString, target);
    QFETCH(bool, cover);
    QTemporaryDir root;
    QVERIFY(writeFile(root.path() + "/from/InstallationProcess.exe", "new"));
    QVERIFY(writeFile(root.path() + "/to/InstallationProcess.exe", "old"));

    QVERIFY(!copyDirectoryFiles(root.path() + "/from", root.path() + "/" + target, cover));
    // In both failing rows the existing launcher keeps its old bytes.
    QCOMPARE(bytesOfFile(root.path() + "/to/InstallationProcess.exe"), QByteArray("old"));
}

void TestWorkflowHandoff::launcherStartsOncePerRun_data()
{
    QTest::addColumn<bool>("ownFolder"); // "copyInstallPath" names a folder of the case's own
    QTest::addColumn<QString>("exePath");
    QTest::newRow("into the private folder") << false << "/opt/lumora/Lumora.exe";
    QTest::newRow("into copyInstallPath") << true << "/opt/lumora/Lumora.exe";
    QTest::newRow("without a product path") << false << QString("");
}

void TestWorkflowHandoff::launcherStartsOncePerRun()
{
    QFETCH(bool, ownFolder);
    QFETCH(QString, exePath);
    // Either the case's own folder named by copyInstallPath or the private folder; the run folder
    // must appear directly inside it.
    const QString workingFolder = ownFolder ? QDir::homePath() + "/launcher" : privateFolderPath();
    // A launcher left from an earlier run: never run, never written over.
    const QString earlier = workingFolder + "/InstallerProcess/InstallationProcess.exe";
    // The script exits 3; the compare near the end shows it was neither replaced nor rewritten.
    QVERIFY(writeFile(earlier, "#!/bin/sh\nexit 3\n"));

    TestHost host;
    QVERIFY(host.listen());
    QTcpServer updateServer;
    UpdateParameters parameters;
    parameters.serverAddr = silentServer(updateServer);
    parameters.exePath = exePath;
    parameters.copyInstallPath = ownFolder ? workingFolder : QString();
    // Once the controller registers, the host sends the update parameters; the lambda captures
    // host and parameters by reference, and both outlive the connection within this function.
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    auto* controller = workflowcase::newController("UpdateClient", host.url(), "de", shortTimings());
    // Waits until the update check is under way, so the hand-off below happens while the silent
    // server keeps the check open.
    QTRY_VERIFY(LogCapture::contains("phase: connecting -> checking"));

    const QString package = packageFilePath(setupDescription);
    // The package is verified first, as after a download; onInstallation starts only a file that
    // still has the verified digest.
    QVERIFY(verifyPackage(controller, package));
    QVERIFY(QMetaObject::invokeMethod(controller, "onInstallation", Q_ARG(QString, package)));
    // A second call for the same package must neither start a second launcher nor send a second
    // "closeApp"; the log count below shows that both calls arrived.
    QVERIFY(QMetaObject::invokeMethod(controller, "onInstallation", Q_ARG(QString, package)));
    QTRY_COMPARE(host.count("closeApp"), 1);
    QTRY_COMPARE(recordedLaunches().size(), 1);
    // Time for a second launcher or a second "closeApp", were there any.
    pause(500);

    // The host hears how the run ended before it is asked to close.
    QCOMPARE(host.codes(), QStringList({"updateOutcome", "closeApp"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("installerStarted"));
    QVERIFY(LogCapture::contains("run outcome: installerStarted the installer launcher runs " + package));
    QCOMPARE(LogCapture::count("onInstallation \""), 2);
    // Seven arguments in a fixed order: package, product path, a base64 text, language, base64
    // JSON naming the product, "65000", and base64 JSON digests of the package.
    const QStringList arguments = recordedLaunches().first();
    QCOMPARE(arguments.size(), 7);
    QCOMPARE(arguments.at(0), package);
    QCOMPARE(arguments.at(1), exePath);
    // The third argument decodes to an empty JSON object in its indented text form.
    QCOMPARE(QByteArray::fromBase64(arguments.at(2).toLatin1()), QByteArray("{\n}\n"));
    QCOMPARE(arguments.at(3), QString("de"));
    QCOMPARE(jsonTextToMap(QString::fromUtf8(QByteArray::fromBase64(arguments.at(4).toLatin1()))),
             QVariantMap({{"exeFile", exePath}}));
    QCOMPARE(arguments.at(5), QString("65000"));
    // What the launcher checks the package against just before it starts it.
    const QByteArray content = bytesOfFile(package);
    // Both digests are lower-case hex, and the size is a double because JSON numbers are read back
    // as doubles.
    QCOMPARE(jsonTextToMap(QString::fromUtf8(QByteArray::fromBase64(arguments.at(6).toLatin1()))),
             QVariantMap({{"sha256", QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()},
                          {"md5", QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()},
                          {"size", double(content.size())}}));

    // A folder made for this run alone, in the working folder, with the launcher's whole tree.
    const QFileInfo runFolder(QFileInfo(launcherPrograms().value(0)).absolutePath());
    QCOMPARE(runFolder.absolutePath(), workingFolder);
    QVERIFY2(runFolder.fileName().startsWith("InstallerProcess-"), qPrintable(runFolder.fileName()));
    // In Qt's permission flags, 0x0077 covers every group and other bit, so only the owner may use
    // the run folder.
    QCOMPARE(runFolder.permissions() & 0x0077, QFileDevice::Permissions());
    // The launcher's nested tree was copied, while its dot-file settings were not.
    QVERIFY(QFile::exists(runFolder.filePath() + "/nested/deeper/notes.txt"));
    QVERIFY(!QFile::exists(runFolder.filePath() + "/.hidden-settings"));
    QCOMPARE(bytesOfFile(earlier), QByteArray("#!/bin/sh\nexit 3\n"));
    // Nothing went into the shared temporary folder.
    QVERIFY(!QFile::exists(QDir::tempPath() + "/InstallerProcess"));
}

void TestWorkflowHandoff::staleLocksAreReplaced_data()
{
    // What lies at the lock's name; "{pid}" stands for a process, "{self}" for this program's
    // name, "{host}" for this machine.
    QTest::addColumn<QString>("kind"); // "file", "folder", "link", "foreign file"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("process"); // "gone", "other program", "this process"
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("reason");
    // A live lock holds three lines: process id, program name and machine name.
    const QByteArray live = "{pid}\n{self}\n{host}\n";
    // The only row that must not be stale: this running process, this program and this machine.
    QTest::newRow("a live updater on this machine") << "file" << live << "this process" << false << "";
    QTest::newRow("an empty file") << "file" << QByteArray() << "this process" << true << "it is empty";
    QTest::newRow("no process id") << "file" << QByteArray("updater\n") << "this process" << true
                                   << "it does not name a process and a machine";
    QTest::newRow("another machine") << "file" << QByteArray("{pid}\n{self}\nsomewhere-else\n")
                                     << "this process" << true << "it names another machine: somewhere-else";
    QTest::newRow("a process that has ended") << "file" << live << "gone" << true << "no longer runs";
    QTest::newRow("a process that is not an updater")
        << "file" << live << "other program" << true << "not an updater";
    QTest::newRow("a folder") << "folder" << QByteArray() << "this process" << true << "it is a folder";
    QTest::newRow("a link to a live lock")
        << "link" << live << "this process" << true << "it is a symbolic link";
    QTest::newRow("a dangling link") << "dangling link" << QByteArray() << "this process" << true
                                     << "it is a symbolic link";
    QTest::newRow("a file others can write")
        << "open file" << live << "this process" << true << "others can write it";
    // Handing a file to another user with chown needs root, so that row exists only when the
    // effective user id is 0.
    if (geteuid() == 0)
        QTest::newRow("a file of another user")
            << "foreign file" << live << "this process" << true << "not to this user";
}

// Whatever cannot show a live updater of this user on this machine holding the package is left
// over, and must not block every later update: it is replaced.
void TestWorkflowHandoff::staleLocksAreReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, process);
    QFETCH(bool, stale);
    QFETCH(QString, reason);

    QProcess other;
    qint64 pid = QCoreApplication::applicationPid();
    if (process != "this process") {
        // sleep 0 exits at once and is waited for, so the pid names a process that has ended;
        // sleep 30 gives a live process whose name is not this program's.
        other.start(QStandardPaths::findExecutable("sleep"), {process == "gone" ? "0" : "30"});
        QVERIFY(other.waitForStarted());
        pid = other.processId();
        if (process == "gone")
            QVERIFY(other.waitForFinished());
    }
    // Fills in the placeholders of the row's content; an empty content stays empty.
    content.replace("{pid}", QByteArray::number(pid))
        .replace("{self}", QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8())
        .replace("{host}", QSysInfo::machineHostName().toUtf8());

    // An empty return means the private folder is ready.
    QVERIFY(preparePrivateFolder().isEmpty());
    const QString package = packageFilePath(setupDescription);
    const QString lockPath = package + ".lock";
    const QString elsewhere = QDir::homePath() + "/elsewhere.lock";
    // Clears the file the link rows point to, so a dangling link really dangles.
    QFile::remove(elsewhere);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(lockPath + "/inside"));
    } else if (kind == "link" || kind == "dangling link") {
        if (kind == "link")
            QVERIFY(writeFile(elsewhere, content));
        // On Unix QFile::link makes a symbolic link; for the dangling row its target was never
        // written.
        QVERIFY(QFile::link(elsewhere, lockPath));
    } else {
        QVERIFY(writeFile(lockPath, content));
        if (kind == "open file")
            QVERIFY(QFile::setPermissions(lockPath, QFileDevice::Permissions(0x6666)));
        if (kind == "foreign file")
            QCOMPARE(::chown(QFile::encodeName(lockPath).constData(), 65534, 65534), 0);
    }

    // Baselines, so exactly one new line of the expected kind is required from lock() below.
    const int replaced = LogCapture::count("stale lock replaced:");
    const int held = LogCapture::count("another updater holds the package:");
    QCOMPARE(PackageLock::staleReason(lockPath).isEmpty(), !stale);
    // The reason must contain the row's phrase; for the live row the phrase is empty, which any
    // text contains.
    QVERIFY2(PackageLock::staleReason(lockPath).contains(reason),
             qPrintable(PackageLock::staleReason(lockPath)));
    PackageLock lock;
    // lock() succeeds exactly when what lies at the lock's name is stale, and refuses a live
    // holder.
    QCOMPARE(lock.lock(package), stale);
    if (stale) {
        QCOMPARE(LogCapture::count("stale lock replaced:"), replaced + 1);
        // The new lock is a file of ours naming this process, gone again when released.
        const QFileInfo made(lockPath);
        // A link is replaced by a regular file rather than followed.
        QVERIFY(made.isFile() && !made.isSymLink());
        QCOMPARE(bytesOfFile(lockPath).split('\n').value(0),
                 QByteArray::number(QCoreApplication::applicationPid()));
        lock.release();
        // Releasing removes the lock file, so the next taker finds nothing.
        QVERIFY(!QFileInfo::exists(lockPath));
    } else {
        QCOMPARE(LogCapture::count("another updater holds the package:"), held + 1);
        // A live lock is left byte for byte as it was.
        QCOMPARE(bytesOfFile(lockPath), content);
    }
    if (kind == "link")
        QCOMPARE(bytesOfFile(elsewhere), content);
    // Stops the "sleep 30" if it still runs, so it does not outlive the row.
    if (other.state() != QProcess::NotRunning) {
        other.kill();
        other.waitForFinished();
    }
    // Removes both shapes, folder or file and link, so the next row starts with nothing at the
    // lock's name.
    QDir(lockPath).removeRecursively();
    QFile::remove(lockPath);
}

void TestWorkflowHandoff::finishedRunFoldersAreRemoved_data()
{
    // An earlier run's folder beside the new one; whether its mark is held, as by a launcher
    // that still runs. The names that count as run folders are tst_workflow_lastinstallation's.
    QTest::addColumn<bool>("held");
    QTest::newRow("nobody uses it, made a moment ago") << false;
    QTest::newRow("its launcher runs") << true;
}

// A hand-off into "copyInstallPath" clears that folder too, by use and never by age.
void TestWorkflowHandoff::finishedRunFoldersAreRemoved()
{
    QFETCH(bool, held);
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // The parent is made owner-only before makeRunFolder is asked to make a folder in it.
    QVERIFY(QFile::setPermissions(parent.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Carries the "InstallerProcess-" prefix that the run folder check in launcherStartsOncePerRun
    // expects of run folders.
    const QString earlier = parent.filePath("InstallerProcess-a1B2c3");
    QVERIFY(QDir().mkpath(earlier + "/nested"));
    QVERIFY(writeFile(earlier + "/nested/InstallationProcess", "launcher"));
    // The hold lasts while use exists, which is to the end of this function, so the mark is still
    // held during makeRunFolder.
    RunFolderUse use;
    QString error;
    if (held)
        QVERIFY2(use.hold(earlier, &error), qPrintable(error));

    QString refusal;
    // makeRunFolder returns an empty path and fills refusal when it cannot make a folder.
    const QString runFolder = makeRunFolder(parent.path(), &refusal);
    QVERIFY2(!runFolder.isEmpty(), qPrintable(refusal));
    // The earlier folder was made just now, yet it is removed when nobody holds it: removal goes
    // by use, not age.
    QCOMPARE(QFileInfo(earlier).exists(), held);
    QCOMPARE(LogCapture::contains("removed the launcher folder of an earlier run: " + earlier), !held);
    QVERIFY(QFileInfo(runFolder).isDir());
}

void TestWorkflowHandoff::racingUpdatersHaveOneHolder()
{
    // Two updaters that reach the lock at the same moment: one holds it, the other is refused.
    // A lock that can be seen before its holder has written it would look empty, hence stale,
    // to the other, which would replace it and hold the package too.
    QVERIFY(preparePrivateFolder().isEmpty());
    const QString package = packageFilePath(setupDescription);
    // Removes a lock left over, so the first round starts unlocked.
    QFile::remove(package + ".lock");
    int bothHeld = 0;
    // The race shows only in some rounds, so it is repeated 300 times and every round is checked.
    for (int round = 0; round < 300; ++round) {
        PackageLock first;
        PackageLock second;
        std::atomic_int ready{0};
        bool held[2] = {false, false};
        const auto take = [&](PackageLock& lock, bool* result) {
            ready.fetch_add(1);
            // Each thread spins until both have arrived, so the two lock() calls start as close
            // together as possible.
            while (ready.load() < 2) {
            }
            *result = lock.lock(package);
        };
        // std::thread copies its arguments, so std::ref is needed to pass the PackageLock objects
        // themselves.
        std::thread one(take, std::ref(first), &held[0]);
        std::thread other(take, std::ref(second), &held[1]);
        one.join();
        other.join();
        // At least one must hold; on failure the message shows both refusals.
        QVERIFY2(held[0] || held[1], qPrintable(first.refusal() + " / " + second.refusal()));
        if (held[0] && held[1])
            ++bothHeld;
        first.release();
        second.release();
        // After both are released, no lock file remains for the next round.
        QVERIFY(!QFile::exists(package + ".lock"));
    }
    // No round may end with both holding the package.
    QCOMPARE(bothHeld, 0);
}

void TestWorkflowHandoff::lockRefusalNamesItsCause_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("logLine");
    // The row data gives a kind of obstacle and the log text that must name it; which rows exist
    // depends on whether the case runs as root.
    QTest::newRow("the package outside the private folder")
        << "outside"
        << "the package is not locked outside the private folder:";
    if (geteuid() == 0) {
        // Another user's file or folder in the private folder's place is moved aside (see
        // tst_workflow_localattacks); one on the way to it, in a folder not the user's, stays.
        QTest::newRow("the cache folder belongs to another user") << "foreign cache"
                                                                  << "the private folder cannot be used:";
    } else {
        QTest::newRow("a file in the private folder's place that cannot be moved")
            << "stuck file"
            << "the private folder cannot be used:";
        QTest::newRow("the private folder cannot be written") << "read-only folder"
                                                              << "cannot create the lock";
    }
}

// An obstacle that is not another updater is logged as what it is.
void TestWorkflowHandoff::lockRefusalNamesItsCause()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, logLine);
    const QString folder = privateFolderPath();
    // Clears the private folder whether it exists as a folder or as a file, then recreates only
    // its parent.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QString package = packageFilePath(setupDescription);
    if (obstacle == "outside") {
        package = QDir::tempPath() + "/setup2.0.1.exe";
    } else if (obstacle == "foreign file" || obstacle == "stuck file") {
        // A file of the user's own is moved out of the way; one that cannot be is reported.
        QVERIFY(writeFile(folder, "in the way"));
        if (obstacle == "foreign file")
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        else
            QVERIFY(QFile::setPermissions(QFileInfo(folder).absolutePath(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (obstacle == "foreign cache") {
        // Two levels above the private folder, the cache folder, is handed to uid 65534.
        const QString cache = QFileInfo(QFileInfo(folder).absolutePath()).absolutePath();
        QCOMPARE(::chown(QFile::encodeName(cache).constData(), 65534, 65534), 0);
    } else {
        QVERIFY(preparePrivateFolder().isEmpty());
        // Readable but not writable, so no lock file can be created in it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    const int held = LogCapture::count("another updater holds the package:");
    const int lines = LogCapture::count(logLine);
    PackageLock lock;
    // Each obstacle makes lock() fail, and its refusal text must name the cause.
    QVERIFY(!lock.lock(package));
    QVERIFY2(lock.refusal().contains(logLine), qPrintable(lock.refusal()));
    QVERIFY(LogCapture::count(logLine) > lines);
    // None of these refusals is reported as another updater holding the package.
    QCOMPARE(LogCapture::count("another updater holds the package:"), held);
    // 0x7700 restores full owner and user permissions, so the removals and later cases can go on;
    // the chown gives the cache folder back to this user.
    QFile::setPermissions(QFileInfo(folder).absolutePath(), QFileDevice::Permissions(0x7700));
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
    QFile::remove(folder);
    ::chown(QFile::encodeName(QFileInfo(QFileInfo(folder).absolutePath()).absolutePath()).constData(),
            geteuid(), getegid());
}

void TestWorkflowHandoff::handOffThatCannotHappenKeepsTheHost_data()
{
    QTest::addColumn<bool>("launcherPresent");
    QTest::addColumn<QString>("copyInstallPath");   // "{home}" stands for the case's home folder
    QTest::addColumn<QString>("packageAfterCheck"); // "kept", "changed", "gone"
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("sentence");
    const QString notStarted = "The installer could not be started.";
    const QString refused = "The update package could not be verified.";
    // A missing launcher folder gives a headline with an empty second line; a changed or vanished
    // package is reported as a failed download.
    QTest::newRow("launcher folder missing") << false << ""
                                             << "kept" << notStarted << "";
    QTest::newRow("package changed after verification") << true << ""
                                                        << "changed"
                                                        << "Download failed!" << refused;
    QTest::newRow("package gone after verification") << true << ""
                                                     << "gone"
                                                     << "Download failed!" << refused;
}

void TestWorkflowHandoff::handOffThatCannotHappenKeepsTheHost()
{
    QFETCH(bool, launcherPresent);
    // Set before the controller is made, so the hand-off finds no launcher folder.
    if (!launcherPresent)
        workflowcase::useLauncher(LauncherFolder::Missing);
    QFETCH(QString, copyInstallPath);
    QFETCH(QString, packageAfterCheck);
    QFETCH(QString, headline);
    QFETCH(QString, sentence);

    TestHost host;
    QVERIFY(host.listen());
    QTcpServer updateServer;
    UpdateParameters parameters;
    parameters.serverAddr = silentServer(updateServer);
    // Fills in "{home}"; an empty value leaves copyInstallPath empty.
    parameters.copyInstallPath = copyInstallPath.replace("{home}", QDir::homePath());
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    // Created before the controller, so every dialog it shows is recorded.
    DialogWatch watch;
    auto* controller = workflowcase::newController("UpdateClient", host.url(), "en", shortTimings());
    QTRY_VERIFY(LogCapture::contains("phase: connecting -> checking"));

    const QString package = packageFilePath(setupDescription);
    QVERIFY(verifyPackage(controller, package));
    // Changed or removed after verification and before the hand-off, so the digest check at
    // hand-off time no longer matches.
    if (packageAfterCheck == "changed")
        QVERIFY(writeFile(package, "another installer"));
    else if (packageAfterCheck == "gone")
        QVERIFY(QFile::remove(package));
    QVERIFY(QMetaObject::invokeMethod(controller, "onInstallation", Q_ARG(QString, package)));

    // The user is told, and the host is not asked to close for an installation that cannot happen.
    QTRY_COMPARE(watch.sightings("MessageTipBox", headline).size(), 1);
    QCOMPARE(watch.sightings("MessageTipBox", headline).first().text2, sentence);
    QVERIFY(LogCapture::contains("installation not started, the host is not asked to close:"));
    // Gives time for a late launcher start or a late message, were there any.
    pause(300);
    QCOMPARE(recordedLaunches().size(), 0);
    // Not even an outcome message goes to the host.
    QCOMPARE(host.codes(), QStringList());
    QVERIFY(host.isConnected());
    // Still serving its host: the host's word still ends the run.
    host.closeConnection();
    // Closing the host's connection ends the run; runUntilQuit must return 0 within 5000 ms.
    QCOMPARE(runUntilQuit(5000), 0);
}

WORKFLOW_TEST_MAIN(TestWorkflowHandoff)
#include "tst_workflow_handoff.moc"
