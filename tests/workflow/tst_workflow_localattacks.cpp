// What another local user, or a program of the user's own, can try on the hand-off: plant a
// package where the updater looks for one, prepare the folder the launcher is copied into, or
// have the launcher copied over the installed one. Where the test runs as root, a second user
// ("nobody") plays the attacker for real; otherwise the same user plays him.
#include "filetext.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "packagefile.h"
#include "packagelock.h"
#include "privatefolder.h"
#include "testhost.h"
#include "workflowcase.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QVariantHash description{{"LanchApplication", "setup.exe"}, {"Version", "2.0.1"}};

MainWindow::Timings withoutHost()
{
    // Long enough that no connection is tried while the case runs.
    MainWindow::Timings timings;
    timings.connectDelayMs = 24 * 3600 * 1000;
    return timings;
}

bool secondUserAvailable()
{
    return geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty();
}

// Runs a shell command as "nobody"; true when it succeeded.
bool runAsSecondUser(const QString& command)
{
    QProcess process;
    process.start("setpriv",
                  {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", "-c", command});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The temporary folder as the system's own is: anyone may create files in it, and reach it. The
// test's folders above it, up to the system's shared one, are opened for passing through.
void shareTheTemporaryFolder()
{
    for (QString folder = QFileInfo(QDir::tempPath()).absolutePath(); folder != "/";
         folder = QFileInfo(folder).absolutePath()) {
        struct stat status;
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || (status.st_mode & S_ISVTX))
            break;
        ::chmod(QFile::encodeName(folder).constData(), (status.st_mode & 07777) | 0011);
    }
    ::chmod(QFile::encodeName(QDir::tempPath()).constData(), 01777);
}

QString md5Of(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

bool checkMd5(MainWindow* controller, const QString& path, const QString& md5)
{
    bool matched = false;
    return QMetaObject::invokeMethod(controller, "checkMd5", Q_RETURN_ARG(bool, matched),
                                     Q_ARG(QString, path), Q_ARG(QString, md5)) &&
           matched;
}

// The files the recording launcher was started from, one per start.
QStringList launcherPrograms()
{
    return QString::fromUtf8(bytesOfFile(QDir::homePath() + "/launcher-programs.txt"))
        .split('\n', Qt::SkipEmptyParts);
}

// A controller whose host has sent its parameters and whose check stays under way (its server
// takes the query and never answers), which leaves it idle and ready to hand off.
MainWindow* idleController(TestHost& host, UpdateParameters parameters, QTcpServer& silentServer)
{
    if (!silentServer.listen(QHostAddress::LocalHost))
        return nullptr;
    parameters.serverAddr = QString("http://127.0.0.1:%1/update").arg(silentServer.serverPort());
    QObject::connect(&host, &TestHost::registered, &host,
                     [&host, parameters] { host.send(parameters.message()); });
    auto* controller = workflowcase::newController("UpdateClient", host.url(), "en", shortTimings());
    if (!QTest::qWaitFor([] { return LogCapture::contains("phase: connecting -> checking"); }, 10000))
        return nullptr;
    return controller;
}

// Writes this run's package where the updater keeps it, and has the controller verify it.
bool verifiedPackage(MainWindow* controller, QString* path)
{
    *path = packageFilePath(description);
    const QByteArray content = "the publisher's installer";
    return QDir().mkpath(QFileInfo(*path).absolutePath()) && writeFile(*path, content) &&
           checkMd5(controller, *path, md5Of(content));
}

} // namespace

class TestWorkflowLocalAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::install(); }
    void init() { workflowcase::begin(); }
    void cleanup() { workflowcase::end(); }

    void plantedPackageIsNotTakenAsDownloaded_data();
    void plantedPackageIsNotTakenAsDownloaded();
    void preMadeLauncherFolderIsNeverUsed_data();
    void preMadeLauncherFolderIsNeverUsed();
    void copyInstallPathThatCannotBeTrusted_data();
    void copyInstallPathThatCannotBeTrusted();
    void wayToThePrivateFolderThatOthersCanChange_data();
    void wayToThePrivateFolderThatOthersCanChange();
};

void TestWorkflowLocalAttacks::plantedPackageIsNotTakenAsDownloaded_data()
{
    QTest::addColumn<QString>("attacker");
    QTest::newRow("planted by a second user") << "second user";
    QTest::newRow("owned by a second user") << "second owner";
    QTest::newRow("left writable by all") << "same user";
}

// The publisher's own package, planted before the run: the updater would take it as downloaded,
// and its owner could rewrite it at leisure before it runs.
void TestWorkflowLocalAttacks::plantedPackageIsNotTakenAsDownloaded()
{
    QFETCH(QString, attacker);
    if (attacker != "same user" && !secondUserAvailable())
        QSKIP("a second user needs root and setpriv");
    MainWindow controller("UpdateClient", "ws://127.0.0.1:1", "en", withoutHost());
    shareTheTemporaryFolder();
    const QString path = packageFilePath(description);
    const QByteArray content = "the publisher installer, planted";
    if (attacker == "second user") {
        // As far as he gets: the folder the package lies in may not even be reachable for him.
        runAsSecondUser(QString("mkdir -p '%1'; printf '%2' > '%3'")
                            .arg(QFileInfo(path).absolutePath(), QString::fromUtf8(content), path));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(writeFile(path, content));
        if (attacker == "second owner")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        else
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadOther | QFileDevice::WriteOther));
    }

    QVERIFY(!checkMd5(&controller, path, md5Of(content)));
    if (QFile::exists(path))
        QVERIFY(LogCapture::contains(
            "file refused, only a file of this user's own that nobody else can write is used:"));
}

void TestWorkflowLocalAttacks::preMadeLauncherFolderIsNeverUsed_data()
{
    QTest::addColumn<QString>("attacker");
    QTest::newRow("made by a second user") << "second user";
    QTest::newRow("made by the same user, open to all") << "same user";
}

// A folder made in advance where the launcher used to be copied, open to all, so that its maker
// can rename his own program over the copy before it starts.
void TestWorkflowLocalAttacks::preMadeLauncherFolderIsNeverUsed()
{
    QFETCH(QString, attacker);
    if (attacker != "same user" && !secondUserAvailable())
        QSKIP("a second user needs root and setpriv");
    shareTheTemporaryFolder();
    const QStringList preMade{QDir::tempPath() + "/InstallerProcess",
                              QFileInfo(packageFilePath(description)).absolutePath() + "/InstallerProcess"};
    for (const QString& folder : preMade) {
        const QString make =
            QString("mkdir -p '%1' && chmod 0777 '%1' && printf '#!/bin/sh\\nexit 0\\n' > "
                    "'%1/InstallationProcess.exe' && chmod 0777 '%1/InstallationProcess.exe'")
                .arg(folder);
        if (attacker == "second user")
            runAsSecondUser(make);
        else
            QVERIFY(QProcess::execute("/bin/sh", {"-c", make}) == 0);
    }

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    QTcpServer silentServer;
    MainWindow* controller = idleController(host, parameters, silentServer);
    QVERIFY(controller);
    QString package;
    QVERIFY(verifiedPackage(controller, &package));
    QVERIFY(QMetaObject::invokeMethod(controller, "onInstallation", Q_ARG(QString, package)));
    QTRY_COMPARE(launcherPrograms().size(), 1);

    const QFileInfo launcherFolder(QFileInfo(launcherPrograms().first()).absolutePath());
    for (const QString& folder : preMade)
        QVERIFY2(launcherFolder.absoluteFilePath() != QFileInfo(folder).absoluteFilePath(),
                 qPrintable(launcherFolder.absoluteFilePath()));
    QCOMPARE(launcherFolder.ownerId(), uint(geteuid()));
    QCOMPARE(launcherFolder.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void TestWorkflowLocalAttacks::copyInstallPathThatCannotBeTrusted_data()
{
    // "{app}" stands for the updater's folder, "{home}" for the case's home folder.
    QTest::addColumn<QString>("copyInstallPath");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("the installed launcher folder")
        << "{app}/InstallerProcess"
        << "copyInstallPath refused, the launcher goes to the private folder:";
    QTest::newRow("inside the installed launcher folder")
        << "{app}/InstallerProcess/nested"
        << "copyInstallPath refused, the launcher goes to the private folder:";
    QTest::newRow("the installed launcher folder through \"..\"")
        << "{app}/InstallerProcess/nested/../../InstallerProcess"
        << "copyInstallPath refused, the launcher goes to the private folder:";
    QTest::newRow("a relative path") << "InstallerProcess"
                                     << "copyInstallPath refused, the launcher goes to the private folder:";
    QTest::newRow("a folder open to all")
        << "{home}/open"
        << "copyInstallPath not used, the launcher goes to the private folder:";
    QTest::newRow("its parent missing")
        << "{home}/missing/launcher"
        << "copyInstallPath not used, the launcher goes to the private folder:";
}

// A "copyInstallPath" the launcher must not go to: the copy would delete the installed launcher,
// land where the working folder decides, or in a folder others can change. The launcher then goes
// where it would without one.
void TestWorkflowLocalAttacks::copyInstallPathThatCannotBeTrusted()
{
    QFETCH(QString, copyInstallPath);
    QFETCH(QString, logLine);
    const QString installed =
        QCoreApplication::applicationDirPath() + "/InstallerProcess/InstallationProcess.exe";
    const QByteArray installedLauncher = bytesOfFile(installed);
    QVERIFY(!installedLauncher.isEmpty());
    QVERIFY(QDir().mkpath(QDir::homePath() + "/open"));
    QVERIFY(QFile::setPermissions(QDir::homePath() + "/open", QFileDevice::Permissions(0x7777)));
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    QTcpServer silentServer;
    parameters.copyInstallPath = QString(copyInstallPath)
                                     .replace("{app}", QCoreApplication::applicationDirPath())
                                     .replace("{home}", QDir::homePath());
    MainWindow* controller = idleController(host, parameters, silentServer);
    QVERIFY(controller);
    QString package;
    QVERIFY(verifiedPackage(controller, &package));
    QVERIFY(QMetaObject::invokeMethod(controller, "onInstallation", Q_ARG(QString, package)));
    QTRY_COMPARE(launcherPrograms().size(), 1);
    QTRY_COMPARE(host.count("closeApp"), 1);

    QCOMPARE(bytesOfFile(installed), installedLauncher);
    const QString ranFrom = QFileInfo(launcherPrograms().first()).absolutePath();
    QCOMPARE(QFileInfo(ranFrom).absolutePath(), QFileInfo(package).absolutePath());
    QVERIFY2(LogCapture::contains(logLine), qPrintable(logLine));
}

void TestWorkflowLocalAttacks::wayToThePrivateFolderThatOthersCanChange_data()
{
    // "at fault" is the folder the refusal names: "home" or "cache"; empty when what was in the
    // way was moved aside and the private folder is used.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("atFault");
    QTest::newRow("another user's private folder") << "foreign private"
                                                   << "";
    QTest::newRow("another user's link at the private folder") << "foreign link"
                                                               << "";
    QTest::newRow("another user's Update folder") << "foreign update"
                                                  << "";
    QTest::newRow("a home open to all") << "open home"
                                        << "home";
    QTest::newRow("a home its group can write") << "group home"
                                                << "home";
    QTest::newRow("a cache folder of another user") << "foreign cache"
                                                    << "cache";
}

// Someone who can write a folder on the way to the private folder can rename what is below it
// and put his own folders there, between the updater's check and its use: then the launcher
// started is his. What he left in a folder of the user's own is moved out of the way; a folder
// on the way that he can change leaves nothing kept there at all, and the user is told where.
void TestWorkflowLocalAttacks::wayToThePrivateFolderThatOthersCanChange()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, atFault);
    if (!secondUserAvailable())
        QSKIP("a second user needs root and setpriv");
    const QString home = QDir::homePath();
    const QString cache = home + "/.cache";
    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    QVERIFY(QDir().mkpath(cache));
    QVERIFY(QFile::setPermissions(cache, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString strangers = home + "/strangers";
    QVERIFY(QDir().mkpath(strangers));
    QVERIFY(writeFile(strangers + "/InstallationProcess.exe", "#!/bin/sh\nexit 0\n"));
    QCOMPARE(::chown(QFile::encodeName(strangers).constData(), 65534, 65534), 0);
    QVERIFY(QDir().mkpath(cache + "/Update"));
    const auto chownToStranger = [](const QString& path) {
        return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    if (obstacle == "foreign private") {
        QVERIFY(QDir().mkpath(cache + "/Update/private"));
        QVERIFY(writeFile(cache + "/Update/private/InstallationProcess.exe", "#!/bin/sh\nexit 0\n"));
        QVERIFY(chownToStranger(cache + "/Update/private"));
    } else if (obstacle == "foreign link") {
        QVERIFY(QFile::link(strangers, cache + "/Update/private"));
        QVERIFY(chownToStranger(cache + "/Update/private"));
    } else if (obstacle == "foreign update") {
        QVERIFY(QDir().mkpath(cache + "/Update/private"));
        QVERIFY(chownToStranger(cache + "/Update/private") && chownToStranger(cache + "/Update"));
    } else if (obstacle == "open home" || obstacle == "group home") {
        QVERIFY(QDir(cache + "/Update").removeRecursively());
        QCOMPARE(::chmod(QFile::encodeName(home).constData(), obstacle == "open home" ? 0777 : 0770), 0);
        QCOMPARE(::chown(QFile::encodeName(home).constData(), geteuid(), 65534), 0);
    } else if (obstacle == "foreign cache") {
        QVERIFY(QDir(cache + "/Update").removeRecursively());
        QVERIFY(chownToStranger(cache));
    }

    PackageLock lock;
    const QString package = packageFilePath(description);
    const bool locked = lock.lock(package);
    const QString privateFolder = privateFolderPath();
    if (atFault.isEmpty()) {
        QVERIFY2(locked, qPrintable(lock.refusal()));
        QVERIFY(LogCapture::contains("moved out of the way of the private folder:"));
        const QFileInfo folder(privateFolder);
        QVERIFY(folder.isDir() && !folder.isSymLink());
        QCOMPARE(folder.ownerId(), uint(geteuid()));
        QCOMPARE(folder.permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(cache + "/Update").ownerId(), uint(geteuid()));
        QVERIFY(!QFile::exists(privateFolder + "/InstallationProcess.exe"));
        // His own files are left to him, out of the way.
        QCOMPARE(bytesOfFile(strangers + "/InstallationProcess.exe"), QByteArray("#!/bin/sh\nexit 0\n"));
        lock.release();
        return;
    }
    QVERIFY(!locked);
    const QString place = atFault == "home" ? home : cache;
    QCOMPARE(lock.failure().kind, UpdateFailure::Kind::UnsafeFolder);
    QCOMPARE(lock.failure().place, place);
    QVERIFY2(lock.refusal().contains(place), qPrintable(lock.refusal()));
    QVERIFY2(failureSentence(lock.failure()).contains(place), qPrintable(failureSentence(lock.failure())));
    // Nothing is kept where he can reach it.
    QVERIFY(!QFileInfo::exists(cache + "/Update"));
}

WORKFLOW_TEST_MAIN(TestWorkflowLocalAttacks)
#include "tst_workflow_localattacks.moc"
