/*
 * Runs update-host with the real Update program against a reference server in a virtual X display,
 * and clicks through the updater's dialog with the display helpers. Each test writes a package
 * script and a JSON update description, starts the server with them, and starts the host with its
 * options. It then reads the updater's pid from the host's standard error, finds the updater's
 * window by that pid and clicks one button until the window is gone. After the host exits, report
 * codes, status lines, files the scripts write and the server's request log show how the run
 * ended. initTestCase must run first: it checks the programs, starts the display and sets DISPLAY.
 */
#include "filedigest.h"
#include "filetext.h"
#include "privatefolder.h"
#include "referenceserver.h"
#include "testenv.h"
#include "virtualdisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// update-host driving the real updater against the reference server, in a virtual display where
// the dialogs are found and clicked as a person would, with xdotool.
class TestUpdateHostRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closingAForcedUpdate();
    void installingDirectly();

private:
    QString writePackage(const QString& version, const QString& marker);
    QString writeDescription(const QString& version, const QString& packageName, const QString& packageMd5,
                             bool forced);
    void startHost(QProcess& host, const QStringList& options);
    static QStringList reportCodes(const QByteArray& output, QList<QVariantMap>* members);
    // The updater's process id, from the line in which update-host says it started it.
    static qint64 waitForUpdaterPid(QProcess& host, QByteArray* errors);

    TestEnvironment m_env;
    VirtualDisplay m_display;
    QString m_bin;
    QString m_packagesDir;
};

void TestUpdateHostRoad::initTestCase()
{
    m_bin = QCoreApplication::applicationDirPath();
    // All four programs must sit in the test's folder, the installer one in its own subfolder; a
    // missing one fails the case before any display is started.
    for (const char* program :
         {"Update", "update-host", "DownLoadProcess.exe", "InstallerProcess/InstallationProcess.exe"})
        QVERIFY2(QFileInfo(m_bin + "/" + program).isExecutable(), program);
    // Without Xvfb and xdotool every test of the class is skipped, not failed.
    if (!VirtualDisplay::toolsAvailable())
        QSKIP("Xvfb and xdotool are needed to drive the real dialogs");
    QVERIFY(m_display.start());
    // Set in this process's environment, so the system environment copied in startHost carries it
    // to the host.
    qputenv("DISPLAY", m_display.name().toLatin1());

    m_packagesDir = m_env.root() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
}

// The package is a shell script that appends "installed <version>" to the marker file, so running
// it leaves a trace on disk; an empty path means the file could not be opened.
QString TestUpdateHostRoad::writePackage(const QString& version, const QString& marker)
{
    const QString path = m_packagesDir + "/setup-" + version + ".exe";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QString("#!/bin/sh\necho \"installed %1\" >> '%2'\n").arg(version, marker).toUtf8());
    file.close();
    return path;
}

QString TestUpdateHostRoad::writeDescription(const QString& version, const QString& packageName,
                                             const QString& packageMd5, bool forced)
{
    // The package's MD5 is written as given; forced only adds upgrade_type 101, so the two kinds
    // of description differ in nothing else.
    QJsonObject description{{"NeedUpdate", 1},        {"DownloadURL", "{{server}}/packages/" + packageName},
                            {"Version", version},     {"LanchApplication", "setup.exe"},
                            {"MD5", packageMd5},      {"Release Date", "2024-05-17"},
                            {"What's News", "Fixes."}};
    if (forced)
        description.insert("upgrade_type", 101);
    // One file per version, so the two tests write separate descriptions in the same root.
    const QString path = m_env.root() + "/description-" + version + ".json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(description).toJson());
    return path;
}

void TestUpdateHostRoad::startHost(QProcess& host, const QStringList& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The xcb platform puts the updater's windows on the X display named in DISPLAY, where the
    // display helpers look for them.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    host.setProcessEnvironment(environment);
    host.start(m_bin + "/update-host", QStringList{"--updater", m_bin + "/Update"} + options);
}

// Appends one map per line to members, so its indexes line up with the returned codes; members
// must not be null. A line that does not match gives a "malformed: " code and an empty map, since
// captured(2) is then empty.
QStringList TestUpdateHostRoad::reportCodes(const QByteArray& output, QList<QVariantMap>* members)
{
    static const QRegularExpression line("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (\\S+) (\\{.*\\})$");
    QStringList codes;
    for (const QString& text : QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        codes << (match.hasMatch() ? match.captured(1) : "malformed: " + text);
        members->append(QJsonDocument::fromJson(match.captured(2).toUtf8()).object().toVariantMap());
    }
    return codes;
}

qint64 TestUpdateHostRoad::waitForUpdaterPid(QProcess& host, QByteArray* errors)
{
    // Polls standard error for up to 10 s in waits of 200 ms and returns 0 if the "started ...
    // (pid N)" line never comes; all text read is kept in errors for the caller's messages and
    // later checks.
    static const QRegularExpression started("started \\S+ \\(pid (\\d+)\\)");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        *errors += host.readAllStandardError();
        // The whole accumulated text is matched each time, so a line split across two reads is
        // still found.
        const QRegularExpressionMatch match = started.match(QString::fromUtf8(*errors));
        if (match.hasMatch())
            return match.captured(1).toLongLong();
        host.waitForReadyRead(200);
    }
    return 0;
}

void TestUpdateHostRoad::closingAForcedUpdate()
{
    const QString marker = m_env.root() + "/forced-installed.txt";
    const QString package = writePackage("3.0.0", marker);
    ReferenceServer server;
    // The description carries the package's true digest, so the checks below that no package was
    // requested and nothing was installed show the decline came first.
    QVERIFY(
        server.start({"--description", writeDescription("3.0.0", "setup-3.0.0.exe", md5OfFile(package), true),
                      "--packages", m_packagesDir}));

    QProcess host;
    startHost(host,
              {"--server", server.updateUrl(), "--organization", "RoadTest", "--application", "ForcedClose"});
    QByteArray errors;
    const qint64 updater = waitForUpdaterPid(host, &errors);
    QVERIFY2(updater > 0, errors.constData());

    VirtualDisplay::Window box;
    // The window is looked up by the updater's pid, retrying for up to 20 s while the updater
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(m_display.findWindow(updater, 670, 430, &box), 20000);
    QVERIFY(m_display.clickUntilGone(updater, box, 670, 430, 5 + 110, 5 + 375)); // "Close"

    // The updater quits by itself 5 s after "Close"; the host passes its exit code on.
    QVERIFY(host.waitForFinished(30000));
    errors += host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    // Declining a forced update is still a clean run for the host: exit code 0, and the outcome
    // report says declined.
    QVERIFY2(host.exitCode() == 0, errors.constData());
    QList<QVariantMap> members;
    QCOMPARE(reportCodes(host.readAllStandardOutput(), &members),
             (QStringList{"isUpdateReminder", "isForceupdate", "Forceupdate_Cancel", "updateOutcome"}));
    QCOMPARE(members.at(0), (QVariantMap{{"value", "true"}}));
    QCOMPARE(members.at(1), (QVariantMap{{"value", "1"}}));
    QCOMPARE(members.at(2), QVariantMap());
    QCOMPARE(members.at(3).value("outcome").toString(), QString("declined"));
    QVERIFY2(errors.contains("the run ended: declined (version 3.0.0 was declined)"), errors.constData());
    QVERIFY(errors.contains("the updater closed its connection"));
    // No marker file and no package request in the server log: nothing was downloaded or
    // installed.
    QVERIFY(!QFile::exists(marker));
    QVERIFY(server.requestLines().filter(QRegularExpression("^GET /packages/")).isEmpty());
    QVERIFY(server.stop());
}

void TestUpdateHostRoad::installingDirectly()
{
    const QString marker = m_env.root() + "/installed.txt";
    const QString restarted = m_env.root() + "/restarted.txt";
    const QString package = writePackage("2.0.1", marker);
    const QString product = m_env.root() + "/Product";
    QFile productFile(product);
    QVERIFY(productFile.open(QIODevice::WriteOnly));
    // The product is a script that appends "started" to its own file and is made executable, so
    // restarted.txt shows it was run after the package.
    productFile.write(QString("#!/bin/sh\necho started >> '%1'\n").arg(restarted).toUtf8());
    productFile.close();
    QVERIFY(productFile.setPermissions(productFile.permissions() | QFile::ExeOwner));

    ReferenceServer server;
    QVERIFY(server.start({"--description",
                          writeDescription("2.0.1", "setup-2.0.1.exe", md5OfFile(package), false),
                          "--packages", m_packagesDir}));

    QProcess host;
    startHost(host,
              {"--server", server.updateUrl(), "--organization", "RoadTest", "--application", "DirectInstall",
               "--direct-installation", "--exe-path", product, "--install-timeout", "5000"});
    QByteArray errors;
    const qint64 updater = waitForUpdaterPid(host, &errors);
    QVERIFY2(updater > 0, errors.constData());

    VirtualDisplay::Window box;
    QTRY_VERIFY_WITH_TIMEOUT(m_display.findWindow(updater, 670, 430, &box), 20000);
    QVERIFY(m_display.clickUntilGone(updater, box, 670, 430, 5 + 550, 5 + 375)); // "Update"

    // Download, digest check and hand-off need no further click with a direct installation; the
    // host closes the connection after "closeApp" and the updater quits.
    QVERIFY(host.waitForFinished(60000));
    errors += host.readAllStandardError();
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, errors.constData());
    QList<QVariantMap> members;
    QCOMPARE(reportCodes(host.readAllStandardOutput(), &members),
             (QStringList{"isUpdateReminder", "updateOutcome", "closeApp"}));
    QVERIFY(errors.contains("the run ended: installerStarted"));
    QVERIFY(errors.contains("closing the connection (the updater asked to close)"));

    // The launcher, started detached from its copy in a folder of its own in the private folder,
    // runs the downloaded package and then the product.
    QTRY_COMPARE_WITH_TIMEOUT(textOfFile(marker), QString("installed 2.0.1\n"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(textOfFile(restarted), QString("started\n"), 10000);
    // Exactly one InstallerProcess-* folder is expected in the private folder, and it must hold an
    // executable copy of the launcher.
    const QStringList runFolders = QDir(privateFolderPath()).entryList({"InstallerProcess-*"}, QDir::Dirs);
    QCOMPARE(runFolders.size(), 1);
    QVERIFY(QFileInfo(privateFolderPath() + "/" + runFolders.first() + "/InstallationProcess.exe")
                .isExecutable());
    // The downloaded copy in the private folder is named setup2.0.1.exe, without the dash, and
    // must have the same digest as the served package.
    QCOMPARE(md5OfFile(privateFolderPath() + "/setup2.0.1.exe"), md5OfFile(package));
    // The request log must show a GET of the package with status 200 or 206, so a partial-content
    // answer also counts; an empty result fails with the whole log as message.
    const QString packageRequest =
        server.waitForRequest(QRegularExpression("^GET /packages/setup-2\\.0\\.1\\.exe .*status=20[06]"));
    QVERIFY2(!packageRequest.isEmpty(), qPrintable(server.requestLines().join('\n')));
    QVERIFY(server.stop());
}

QTEST_GUILESS_MAIN(TestUpdateHostRoad)
#include "tst_updatehostroad.moc"
