/*
 * Tests of the launcher program, each run as a real process. A test writes a shell script as the
 * package, builds the seven arguments with goodArguments() and packageCheck(), and runs the
 * launcher through runLauncher() in a cache folder of its own. It then checks the exit code, the
 * log lines, the events file that the scripts append to, and the record left in the private
 * folder. initTestCase makes that folder owner-only. init gives each test a fresh run folder and a
 * fresh package script. cleanup kills any product left running and removes the package and the
 * record, so no test sees another test's package. packageCheck hashes the package as it is at that
 * moment, so a script must be written before the arguments that describe it are built.
 */
#include "filetext.h"
#include "installationrecord.h"
#include "startfailure.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// Drives the real launcher program: its seven arguments, its wait for the product, its check of
// the package just before it runs it, the package run and the restart, each observed through
// files the scripts write and through the launcher's log. The package lies in the updater's
// private folder, "<cache>/Update/private"; each run has a cache folder of its own for its log,
// whose "Update" leads to the one folder that holds the package.
class TestInstallationProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void arguments_data();
    void arguments();
    void packageOutcome_data();
    void packageOutcome();
    void startFailures_data();
    void startFailures();
    void installerArgumentsReachThePackageUnchanged();
    void waitsForTheProductThenInstallsAndRestartsIt();
    void installsAfterTheTimeOutWhenTheProductStaysOpen();
    void packageRewrittenDuringTheWaitIsNotRun_data();
    void packageRewrittenDuringTheWaitIsNotRun();

private:
    // The defaults, exit code -1 and CrashExit, stand for a launcher that did not start or did not
    // end within the time-out, so either case fails the status comparison.
    struct Run
    {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString log;
    };

    static QString base64Json(const QJsonObject& object);
    static QString base64Text(const QByteArray& text);
    // The seventh argument: what the package at `path` is now.
    static QString packageCheck(const QString& path, const QJsonArray& installerArguments = {});
    // A cache folder for one run, with the package's folder reachable through it.
    QString newRunCache();
    QStringList goodArguments(const QString& product = QString(), int timeoutMs = 0) const;
    QString writeScript(const QString& path, const QString& body, bool executable = true) const;
    QString packageScript(int exitCode = 0) const;
    QStringList events() const;
    QProcessEnvironment launcherEnvironment(const QString& cacheDir) const;
    QString readLog(const QString& cacheDir) const;
    Run runLauncher(const QStringList& arguments, int timeoutMs = 30000);
    // The record the last run left for the updater, or nothing.
    std::optional<InstallationRecord> record() const;

    TestEnvironment m_env;
    // The shared "Update" folder under the temporary folder. Its "private" subfolder holds both
    // the package and the record, and every run's cache links to this folder.
    QString m_sharedUpdate;
    QString m_launcher;
    // The events file: every script appends one line to it per thing it does, and events() reads
    // the file back as a list.
    QString m_events;
    QString m_package;
    // Replaced in each init(). The previous QTemporaryDir is destroyed then and, auto-removing by
    // default, takes the previous test's run folder with it.
    std::unique_ptr<QTemporaryDir> m_runDir;
    // Kept as a member so that cleanup() can kill the product even when a test stops partway
    // through.
    std::unique_ptr<QProcess> m_product;
    // Counts runs across the whole test case, so every run gets a cache folder name that no
    // earlier run has used.
    int m_runs = 0;
};

void TestInstallationProcess::initTestCase()
{
    // The launcher is looked for beside the test binary, in "InstallerProcess".
    m_launcher = QCoreApplication::applicationDirPath() + "/InstallerProcess/InstallationProcess.exe";
    QVERIFY2(QFileInfo(m_launcher).isExecutable(), qPrintable(m_launcher));
    m_events = m_env.root() + "/events.txt";
    // Under the temporary folder, so that a launcher that only asks for a package somewhere
    // there takes it too.
    m_sharedUpdate = QDir::tempPath() + "/cache/Update";
    QVERIFY(QDir().mkpath(m_sharedUpdate + "/private"));
    // Owner-only access, 0700, so the folder is private in the way the launcher expects a private
    // folder to be.
    QVERIFY(QFile::setPermissions(m_sharedUpdate + "/private",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_package = m_sharedUpdate + "/private/setup2.0.1.exe";
}

void TestInstallationProcess::init()
{
    // Outside the temporary folder on purpose: the product and the event file may live anywhere.
    m_runDir = std::make_unique<QTemporaryDir>(m_env.root() + "/run-XXXXXX");
    QVERIFY(m_runDir->isValid());
    // Each test starts with no events, so that events() shows only what this test caused.
    QFile::remove(m_events);
    // Each test begins with a package script that exits with 0. Tests that need another body write
    // over it before they build their arguments.
    QVERIFY(!packageScript().isEmpty());
}

void TestInstallationProcess::cleanup()
{
    if (m_product) {
        m_product->kill();
        m_product->waitForFinished(5000);
        m_product.reset();
    }
    // Removing the package and the record means that record() in the next test can only find what
    // that test's own run left.
    QFile::remove(m_package);
    QFile::remove(m_sharedUpdate + "/private/lastInstallation.json");
}

std::optional<InstallationRecord> TestInstallationProcess::record() const
{
    QString problem;
    const QString path = m_sharedUpdate + "/private/lastInstallation.json";
    if (!QFile::exists(path))
        return std::nullopt;
    std::optional<InstallationRecord> read = InstallationRecord::fromJson(bytesOfFile(path), &problem);
    if (!read)
        qWarning().noquote() << "the record is malformed:" << problem;
    return read;
}

QString TestInstallationProcess::base64Json(const QJsonObject& object)
{
    // QJsonDocument::toJson writes indented JSON by default, so the launcher has to accept
    // formatted JSON.
    return base64Text(QJsonDocument(object).toJson());
}

QString TestInstallationProcess::base64Text(const QByteArray& text)
{
    return QString::fromLatin1(text.toBase64());
}

QString TestInstallationProcess::packageCheck(const QString& path, const QJsonArray& installerArguments)
{
    // The hashes and the size are of the file as it is at this call, so rewriting the package
    // afterwards leaves the check describing another package.
    const QByteArray content = textOfFile(path).toUtf8();
    QJsonObject check{
        {"sha256",
         QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())},
        {"md5", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex())},
        {"size", content.size()},
        {"version", "2.0.1"}};
    // The key is added only for a non-empty list, so an empty list and no list give the same
    // argument.
    if (!installerArguments.isEmpty())
        check.insert("installerArguments", installerArguments);
    return base64Json(check);
}

QString TestInstallationProcess::newRunCache()
{
    // The counter is increased before use, so the first run uses "cache-1", the third "cache-3",
    // and so on.
    const QString cacheDir = m_runDir->filePath(QString("cache-%1").arg(++m_runs));
    QDir().mkpath(cacheDir);
    // A symbolic link: the launcher finds the shared package folder under
    // "<XDG_CACHE_HOME>/Update", while its log stays in this run's folder.
    QFile::link(m_sharedUpdate, cacheDir + "/Update");
    return cacheDir;
}

QStringList TestInstallationProcess::goodArguments(const QString& product, int timeoutMs) const
{
    // Two entries, matching the "style entries: 2" line that arguments_data expects. Its keys are
    // not ASCII, which tests how the style map is decoded.
    const QJsonObject style{{"对话框背景颜色", "#2E2F30"}, {"对话框边框圆角", 4}};
    // The seven arguments, in order, are: package path, product, style map, language, product
    // description, time-out in milliseconds and package check. With the defaults, the product is
    // empty and the time-out is 0.
    return {m_package,
            product,
            base64Json(style),
            "de",
            base64Json(QJsonObject{{"exeFile", product}}),
            QString::number(timeoutMs),
            packageCheck(m_package)};
}

QString TestInstallationProcess::writeScript(const QString& path, const QString& body, bool executable) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // A body that starts with its own "#!" keeps it, and every other body gets /bin/sh. The added
    // newline ends the last line.
    file.write(((body.startsWith("#!") ? QString() : "#!/bin/sh\n") + body + "\n").toUtf8());
    file.close();
    // Only the owner gets access. Without `executable`, the file has no execute bit, like a
    // package that was just downloaded.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
    return path;
}

QString TestInstallationProcess::packageScript(int exitCode) const
{
    // The package appends the line "package" to the events file and ends with `exitCode`, so each
    // run of it can be counted.
    return writeScript(m_package, QString("echo package >> '%1'\nexit %2").arg(m_events).arg(exitCode));
}

QStringList TestInstallationProcess::events() const
{
    // Empty lines are skipped, so a missing or empty events file gives an empty list.
    return textOfFile(m_events).split('\n', Qt::SkipEmptyParts);
}

QProcessEnvironment TestInstallationProcess::launcherEnvironment(const QString& cacheDir) const
{
    // A cache folder per run gives each run a log file of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_CACHE_HOME decides where the launcher writes its log, which is the folder that readLog()
    // looks in.
    environment.insert("XDG_CACHE_HOME", cacheDir);
    return environment;
}

QString TestInstallationProcess::readLog(const QString& cacheDir) const
{
    const QDir logDir(cacheDir + "/InstallationProcess/log/InstallationProcess");
    QString text;
    // Every log file of the run is joined in name order, so a line is found whichever of the files
    // holds it.
    for (const QString& name : logDir.entryList({"InstallationProcess_Log_*"}, QDir::Files, QDir::Name))
        text += textOfFile(logDir.filePath(name));
    return text;
}

TestInstallationProcess::Run TestInstallationProcess::runLauncher(const QStringList& arguments, int timeoutMs)
{
    const QString cacheDir = newRunCache();
    QProcess launcher;
    launcher.setProcessEnvironment(launcherEnvironment(cacheDir));
    launcher.start(m_launcher, arguments);
    Run run;
    // On a failed start or a time-out, the run keeps its defaults. The QProcess destructor then
    // kills a launcher that is still running.
    if (!launcher.waitForStarted(10000) || !launcher.waitForFinished(timeoutMs))
        return run;
    run.exitCode = launcher.exitCode();
    run.status = launcher.exitStatus();
    run.log = readLog(cacheDir);
    return run;
}

void TestInstallationProcess::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("logLines");

    // QtTest calls this data function before init(), after the previous test's cleanup has removed
    // the package. The script is written here so that goodArguments() hashes a file that exists.
    QVERIFY(!packageScript().isEmpty());
    const QStringList good = goodArguments();
    // `position` is counted from 1, as in the log messages. For example, with(3, x) replaces index
    // 2, the style map.
    auto with = [&good](int position, const QString& value) {
        QStringList arguments = good;
        arguments[position - 1] = value;
        return arguments;
    };

    QTest::newRow("seven good arguments")
        << good << 0
        << QStringList{"package: " + m_package, "language: de", "style entries: 2", "time-out ms: 0",
                       "the package finished with exit code 0"};
    // The first six arguments are all valid; only the package check is missing.
    QTest::newRow("six arguments, from an older updater")
        << QStringList(good.mid(0, 6)) << 2
        << QStringList{
               "argument 7 (package check) is missing: the package cannot be checked, so it is not run"};
    QTest::newRow("five arguments") << QStringList(good.mid(0, 5)) << 2
                                    << QStringList{"expected 7 arguments, got 5"};
    QTest::newRow("no argument at all") << QStringList() << 2 << QStringList{"expected 7 arguments, got 0"};
    QTest::newRow("style map not Base64")
        << with(3, "not*base64!") << 2 << QStringList{"argument 3 (style map) is not valid Base64"};
    QTest::newRow("style map a JSON array")
        << with(3, base64Text("[1, 2]")) << 2 << QStringList{"argument 3 (style map) is not a JSON object"};
    QTest::newRow("style map empty") << with(3, QString()) << 2
                                     << QStringList{"argument 3 (style map) is not a JSON object"};
    QTest::newRow("product not Base64")
        << with(5, "%%%%") << 2 << QStringList{"argument 5 (product) is not valid Base64"};
    QTest::newRow("product broken JSON") << with(5, base64Text("{\"exeFile\": ")) << 2
                                         << QStringList{"argument 5 (product) is not a JSON object"};
    QTest::newRow("time-out not a number")
        << with(6, "abc") << 2
        << QStringList{"argument 6 (time-out) is not a non-negative number of milliseconds: \"abc\""};
    QTest::newRow("time-out negative")
        << with(6, "-1") << 2
        << QStringList{"argument 6 (time-out) is not a non-negative number of milliseconds: \"-1\""};
    QTest::newRow("time-out empty")
        << with(6, QString()) << 2
        << QStringList{"argument 6 (time-out) is not a non-negative number of milliseconds: \"\""};
    QTest::newRow("time-out with a fraction")
        << with(6, "1.5") << 2
        << QStringList{"argument 6 (time-out) is not a non-negative number of milliseconds: \"1.5\""};

    QTest::newRow("package check not Base64")
        << with(7, "!!") << 2 << QStringList{"argument 7 (package check) is not valid Base64"};
    QTest::newRow("package check without a SHA-256")
        << with(7, base64Json(QJsonObject{{"md5", QString(32, 'a')}, {"size", 1}})) << 2
        << QStringList{"argument 7 (package check) has no SHA-256 of 64 lower-case hexadecimal digits"};
    QTest::newRow("package check with a size in text")
        << with(7, base64Json(
                       QJsonObject{{"sha256", QString(64, 'a')}, {"md5", QString(32, 'a')}, {"size", "12"}}))
        << 2 << QStringList{"argument 7 (package check) has no size in whole bytes"};
    // The size is right but the hashes are not. The arguments pass, and the package is refused
    // with exit code 4, which leaves a record.
    QTest::newRow("package check of another package")
        << with(7, base64Json(QJsonObject{{"sha256", QString(64, 'a')},
                                          {"md5", QString(32, 'a')},
                                          {"size", double(textOfFile(m_package).toUtf8().size())}}))
        << 4 << QStringList{"package refused, not started:"};

    // The installer's arguments go to it as they are, or, when they are not all texts, nothing runs.
    const auto withInstallerArguments = [&](const QJsonValue& installerArguments) {
        // The valid check is decoded back into an object, so that "installerArguments" is the only
        // thing that differs from an accepted argument.
        QJsonObject check =
            QJsonDocument::fromJson(QByteArray::fromBase64(packageCheck(m_package).toLatin1())).object();
        check.insert("installerArguments", installerArguments);
        return with(7, base64Json(check));
    };
    QTest::newRow("installer arguments in one text")
        << withInstallerArguments("/S /D=x") << 2
        << QStringList{"argument 7 (package check) has \"installerArguments\" that are not an array"};
    QTest::newRow("installer arguments holding a number")
        << withInstallerArguments(QJsonArray{"/S", 1}) << 2
        << QStringList{"argument 7 (package check) has an installer argument that is not a text"};
    QTest::newRow("installer arguments holding null")
        << withInstallerArguments(QJsonArray{"/S", QJsonValue()}) << 2
        << QStringList{"argument 7 (package check) has an installer argument that is not a text"};

    // The path lies inside the private folder, so existence is the only rule that fails.
    const QString missing = m_sharedUpdate + "/private/missing2.0.1.exe";
    QTest::newRow("package missing") << with(1, missing) << 2
                                     << QStringList{QString("package does not exist: \"%1\"").arg(missing)};
    QTest::newRow("package path empty")
        << with(1, QString()) << 2 << QStringList{"package does not exist: \"\""};
    const QString folder = m_sharedUpdate + "/private/folder.exe";
    // A folder with a package's name and place, so that only the regular-file rule fails.
    QDir().mkpath(folder);
    QTest::newRow("package is a folder")
        << with(1, folder) << 2 << QStringList{QString("package is not a regular file: \"%1\"").arg(folder)};
    // An executable script outside the private folder. If the launcher ran it, it would append
    // "package", and arguments() would find that line.
    const QString outside = writeScript(m_env.root() + "/outside.exe", "echo package >> " + m_events);
    QTest::newRow("package outside the private folder")
        << with(1, outside) << 2
        << QStringList{"package is outside the private folder", QString(": \"%1\"").arg(outside)};
    // A link inside the private folder that points outside it: the launcher has to judge the
    // target, not the link's own path. Any old link is removed first, since QFile::link does not
    // replace an existing file.
    const QString link = m_sharedUpdate + "/private/linked.exe";
    QFile::remove(link);
    QFile::link(outside, link);
    QTest::newRow("package linked to a file outside")
        << with(1, link) << 2
        << QStringList{"package is outside the private folder", QString(": \"%1\"").arg(link)};
}

void TestInstallationProcess::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, logLines);

    const Run run = runLauncher(arguments);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    for (const QString& line : logLines)
        QVERIFY2(run.log.contains(line), qPrintable("missing \"" + line + "\" in:\n" + run.log));
    // Nothing is installed from a command line that did not hold up, and nothing is recorded:
    // there is no package one could name.
    QCOMPARE(events(), exitCode == 0 ? QStringList{"package"} : QStringList());
    // Argument errors, exit code 2, leave no record; a package that runs or is refused leaves one.
    QCOMPARE(bool(record()), exitCode != 2);
}

void TestInstallationProcess::packageOutcome_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<QString>("recorded");     // the record's outcome
    QTest::addColumn<int>("recordedExitCode"); // -1: the record has none

    QTest::newRow("package succeeds")
        << "exit 0" << true << 0 << QStringList{"the package finished with exit code 0"} << "installed" << 0;
    QTest::newRow("package fails") << "exit 7" << true << 3
                                   << QStringList{"the package finished with exit code 7"}
                                   << "installerFailed" << 7;
    QTest::newRow("package downloaded without the executable bit")
        << "exit 0" << false << 0 << QStringList{"the package finished with exit code 0"} << "installed" << 0;
    // The script names an interpreter that does not exist, so the package cannot start: the
    // launcher ends with 10, the failure is named "other", and the record holds no exit code.
    QTest::newRow("package cannot be started")
        << "#!/nonexistent/interpreter" << true << 10
        << QStringList{"the package could not be started: other"} << "notStarted" << -1;
}

void TestInstallationProcess::packageOutcome()
{
    QFETCH(QString, body);
    QFETCH(bool, executable);
    QFETCH(int, exitCode);
    QFETCH(QStringList, logLines);
    QFETCH(QString, recorded);
    QFETCH(int, recordedExitCode);

    QVERIFY(!writeScript(m_package, body, executable).isEmpty());
    // The lower bound is set a second early, and the upper bound is taken after the run, so the
    // record's time must fall within the run.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Run run = runLauncher(goodArguments());
    // This holds in every row, including the one where the script was written without the bit.
    QVERIFY(QFileInfo(m_package).permissions() & QFile::ExeOwner);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    for (const QString& line : logLines)
        QVERIFY2(run.log.contains(line), qPrintable(run.log));
    QVERIFY2(run.log.contains(QString("InstallationProcess ends with exit code %1").arg(exitCode)),
             qPrintable(run.log));

    // What the next updater will tell the host, and nothing deleted on the way.
    const std::optional<InstallationRecord> written = record();
    QVERIFY2(written, qPrintable(run.log));
    QCOMPARE(InstallationRecord::outcomeName(written->outcome), recorded);
    // value_or(-1) lets the rows state "no exit code" as -1.
    QCOMPARE(written->exitCode.value_or(-1), recordedExitCode);
    QCOMPARE(written->version, QString("2.0.1"));
    QCOMPARE(written->package, m_package);
    QCOMPARE(written->sha256,
             QString::fromLatin1(
                 QCryptographicHash::hash(bytesOfFile(m_package), QCryptographicHash::Sha256).toHex()));
    QVERIFY(written->time >= before && written->time <= QDateTime::currentDateTimeUtc());
    // The launcher leaves the package in place whatever the outcome.
    QVERIFY(QFile::exists(m_package));
}

// How a failed start is named from the system's code, what the launcher ends with and what its
// record says; the codes are Windows', the table holds everywhere.
void TestInstallationProcess::startFailures_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("ERROR_ELEVATION_REQUIRED") << 740u << "elevationRequired" << 9 << "notStarted";
    QTest::newRow("ERROR_CANCELLED: the prompt declined") << 1223u << "declined" << 5 << "declined";
    QTest::newRow("ERROR_BAD_EXE_FORMAT") << 193u << "badFormat" << 6 << "notStarted";
    QTest::newRow("ERROR_FILE_NOT_FOUND") << 2u << "missing" << 7 << "notStarted";
    QTest::newRow("ERROR_PATH_NOT_FOUND") << 3u << "missing" << 7 << "notStarted";
    QTest::newRow("ERROR_ACCESS_DENIED") << 5u << "accessDenied" << 8 << "notStarted";
    QTest::newRow("ERROR_NOT_ENOUGH_MEMORY: any other") << 8u << "other" << 10 << "notStarted";
}

void TestInstallationProcess::startFailures()
{
    QFETCH(uint, code);
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QString, recorded);
    // StartFailure is tested directly, without starting the launcher, so the Windows codes can be
    // checked on any system.
    const StartFailure failure = StartFailure::fromWindowsError(code, "the system's words");
    QCOMPARE(failure.name(), name);
    QCOMPARE(failure.exitCode(), exitCode);
    QCOMPARE(InstallationRecord::outcomeName(failure.outcome()), recorded);
    QCOMPARE(failure.description(), QString("%1 (Windows error %2: the system's words)").arg(name).arg(code));
    // None of them may pass for an exit code the launcher gives for something else.
    for (const int other : {0, 2, 3, 4})
        QVERIFY(failure.exitCode() != other);
}

// Each of the description's installer arguments reaches the package as one argument, byte for
// byte: no shell splits, expands or drops any of them.
void TestInstallationProcess::installerArgumentsReachThePackageUnchanged()
{
    const QString received = m_runDir->filePath("received-arguments");
    // printf '%s\0' "$@" writes each argument followed by a NUL byte. This keeps empty arguments
    // and ones holding spaces apart, and the file ends with a NUL.
    QVERIFY(!writeScript(m_package, QString("printf '%s\\0' \"$@\" > '%1'").arg(received)).isEmpty());
    // The arguments include quotes, an empty text, shell metacharacters, text that is not ASCII,
    // spaces at the edges and a trailing backslash. Any splitting, expansion or dropping would
    // change at least one of them.
    const QStringList installerArguments{"/S",
                                         "--dir=/opt/Lumora \"Beta\" Edition",
                                         "",
                                         "it's; touch pwned && echo $HOME `id` *",
                                         QString::fromUtf8("--lang=zoë 安装"),
                                         " leading and trailing ",
                                         "back\\slash\\"};
    QStringList arguments = goodArguments();
    // Index 6 is the seventh argument. It is recomputed after the script is written, so its hashes
    // describe this script.
    arguments[6] = packageCheck(m_package, QJsonArray::fromStringList(installerArguments));

    const Run run = runLauncher(arguments);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QFile file(received);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(run.log));
    QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith('\0'));
    // The final NUL is cut off before the split, so it adds no empty element. For example, "a\0\0"
    // becomes "a\0" and then ["a", ""], which is "a" plus one empty argument.
    bytes.chop(1);
    QStringList got;
    for (const QByteArray& argument : bytes.split('\0'))
        got << QString::fromUtf8(argument);
    QCOMPARE(got, installerArguments);
    // Had a shell run the fourth argument, "touch pwned" would have made a file. Both folders a
    // shell might run in are checked.
    QVERIFY(!QFile::exists(m_runDir->filePath("pwned")));
    QVERIFY(!QFile::exists(QFileInfo(m_package).absolutePath() + "/pwned"));
}

void TestInstallationProcess::waitsForTheProductThenInstallsAndRestartsIt()
{
    // The product logs its start with its arguments, sleeps for as many seconds as its first
    // argument says (0 without one), then logs its end.
    const QString product = writeScript(m_runDir->filePath("product.exe"),
                                        QString("echo \"product start $*\" >> '%1'\n"
                                                "sleep \"${1:-0}\" && echo 'product end' >> '%1'")
                                            .arg(m_events));
    m_product = std::make_unique<QProcess>();
    m_product->start(product, {"1.5"});
    QVERIFY(m_product->waitForStarted());
    // The launcher is started only once the product has written its start line, so the product is
    // known to be running.
    QTRY_COMPARE(events(), QStringList{"product start 1.5"});

    // A time-out of 20 s lies well above the product's 1.5 s sleep, so the product closes on its
    // own before the time-out.
    const Run run = runLauncher(goodArguments(product, 20000));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.log.contains("the product is closed after"), qPrintable(run.log));
    QVERIFY2(run.log.contains("started the product again: " + product), qPrintable(run.log));
    // The restarted product is given no argument, so it ends at once and leaves its two lines.
    QTRY_COMPARE(events(), (QStringList{"product start 1.5", "product end", "package", "product start ",
                                        "product end"}));
}

void TestInstallationProcess::installsAfterTheTimeOutWhenTheProductStaysOpen()
{
    // A copy of sleep is run under the product's path, so a process with that path keeps running
    // for the launcher to wait on.
    const QString sleepProgram = QStandardPaths::findExecutable("sleep");
    QVERIFY(!sleepProgram.isEmpty());
    const QString product = m_runDir->filePath("product.exe");
    QVERIFY(QFile::copy(sleepProgram, product));
    m_product = std::make_unique<QProcess>();
    m_product->start(product, {"60"});
    QVERIFY(m_product->waitForStarted());

    QElapsedTimer elapsed;
    elapsed.start();
    // The time-out is 800 ms, against a product that sleeps for 60 s.
    const Run run = runLauncher(goodArguments(product, 800));
    QCOMPARE(run.exitCode, 0);
    // The run must have lasted at least the time-out, which shows that the launcher waited before
    // it ran the package.
    QVERIFY2(elapsed.elapsed() >= 800, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(events(), QStringList{"package"});
    // The product is neither killed nor started a second time by the launcher.
    QCOMPARE(m_product->state(), QProcess::Running);
    QVERIFY2(run.log.contains("the product is still running after"), qPrintable(run.log));
    QVERIFY2(run.log.contains("the product is still running, not starting it again: " + product),
             qPrintable(run.log));
}

void TestInstallationProcess::packageRewrittenDuringTheWaitIsNotRun_data()
{
    QTest::addColumn<QString>("attack");
    QTest::newRow("another program renamed over it") << "rename";
    QTest::newRow("rewritten in place") << "rewrite";
    QTest::newRow("opened to everyone's writing") << "open";
    QTest::newRow("rewritten by its owner, a second user") << "second user";
}

// The package passed the updater's check; while the launcher waits for the product to close,
// someone replaces what lies at its path. What runs must be what was checked, or nothing.
void TestInstallationProcess::packageRewrittenDuringTheWaitIsNotRun()
{
    QFETCH(QString, attack);
    const bool secondUser = attack == "second user";
    if (secondUser && (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty()))
        QSKIP("a second user needs root and setpriv");
    const QString evil = QString("#!/bin/sh\necho evil >> '%1'\n").arg(m_events);
    if (secondUser) {
        // His file, in a folder he can reach, as a planted package would be.
        for (QString folder = QFileInfo(m_package).absolutePath(); folder.startsWith(m_env.root());
             folder = QFileInfo(folder).absolutePath())
            ::chmod(QFile::encodeName(folder).constData(), 0711);
        ::chmod(QFile::encodeName(m_events).constData(), 0666);
        // Opening the file for appending creates it if it was missing, and the chmod after it
        // covers the new file. The chmod before it covers a file that was already there.
        QFile(m_events).open(QIODevice::Append);
        ::chmod(QFile::encodeName(m_events).constData(), 0666);
        // The package gets another owner, so in this row its owner is not the user the launcher
        // runs as.
        QCOMPARE(::chown(QFile::encodeName(m_package).constData(), 65534, 65534), 0);
    }

    const QString sleepProgram = QStandardPaths::findExecutable("sleep");
    QVERIFY(!sleepProgram.isEmpty());
    const QString product = m_runDir->filePath("product.exe");
    QVERIFY(QFile::copy(sleepProgram, product));
    m_product = std::make_unique<QProcess>();
    m_product->start(product, {"60"});
    QVERIFY(m_product->waitForStarted());

    const QString cacheDir = newRunCache();
    QProcess launcher;
    launcher.setProcessEnvironment(launcherEnvironment(cacheDir));
    launcher.start(m_launcher, goodArguments(product, 60000));
    QVERIFY(launcher.waitForStarted(10000));
    // The package is replaced only after the launcher logs that it is waiting, which is after it
    // has taken in its arguments and the package check.
    QTRY_VERIFY_WITH_TIMEOUT(readLog(cacheDir).contains("waiting for the product to close"), 10000);

    if (attack == "rename") {
        // Renaming a new file over the package puts a different file at the same path.
        const QString replacement = m_package + ".new";
        QVERIFY(!writeScript(replacement, evil).isEmpty());
        QCOMPARE(
            ::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(m_package).constData()),
            0);
    } else if (attack == "rewrite") {
        // Truncating and writing keeps the same file but changes its content.
        QFile file(m_package);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(evil.toUtf8()) == evil.toUtf8().size());
    } else if (attack == "open") {
        // In Qt's flag layout, 0x7777 gives read, write and execute to the owner, the user, the
        // group and others alike; the content stays the same.
        QVERIFY(QFile::setPermissions(m_package, QFileDevice::Permissions(0x7777)));
    } else {
        QProcess writer;
        // setpriv runs the shell as the package's new owner, who rewrites the file in place.
        writer.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", "-c",
                                 QString("printf \"%1\" > '%2'").arg(evil, m_package)});
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitCode(), 0);
    }
    // Ending the product ends the launcher's wait, so the launcher goes on to check and run the
    // package.
    m_product->kill();
    m_product->waitForFinished(5000);

    QVERIFY(launcher.waitForFinished(30000));
    const QString log = readLog(cacheDir);
    QVERIFY2(!events().contains("evil"), qPrintable(log));
    // Nothing runs at all, not even the checked package, since what lies at the path is no longer
    // what was checked.
    QCOMPARE(events(), QStringList());
    QCOMPARE(launcher.exitCode(), 4);
    QVERIFY2(log.contains("package refused, not started:"), qPrintable(log));
    QVERIFY2(log.contains("InstallationProcess ends with exit code 4"), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestInstallationProcess)
#include "tst_installationprocess.moc"
