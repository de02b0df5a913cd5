// Secure delivery on the whole road with the real programs: the updater program, its download
// worker and the installer launcher, in a virtual display, with the test host and the reference
// server. The dialogs are driven with keys where the keyboard focus is (xdotool). A package is a
// script that writes down that it ran, so the launcher running it is the evidence.
#include "filedigest.h"
#include "filetext.h"
#include "privatefolder.h"
#include "referenceserver.h"
#include "releasekey.h"
#include "testcertificates.h"
#include "testhost.h"
#include "updaterrun.h"
#include "virtualdisplay.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

class TestWorkflowSecureRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedPackages_data();
    void signedPackages();
    void untrustedCertificate_data();
    void untrustedCertificate();

private:
    // A package that appends `text` to the marker file when it runs.
    QString writeInstaller(const QString& path, const QString& text);
    QString markerPath() const { return QDir::homePath() + "/ran.txt"; }

    VirtualDisplay m_display;
    QString m_packagesDir;
    int m_run = 0;
};

void TestWorkflowSecureRoad::initTestCase()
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

QString TestWorkflowSecureRoad::writeInstaller(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QString("#!/bin/sh\necho '%1' >> '%2'\n").arg(text, markerPath()).toUtf8());
    return file.fileName();
}

void TestWorkflowSecureRoad::signedPackages_data()
{
    QTest::addColumn<bool>("hostKey");   // the host passes the publisher's "publicKey"
    QTest::addColumn<QString>("served"); // the server serves the "original" package or a "swapped" one
    QTest::addColumn<QString>("sha256"); // the description's SHA256 is of the "original" or the "swapped" one
    QTest::addColumn<QString>("refusal"); // the logged refusal; empty when the package installs

    QTest::newRow("signed description, key from the host") << true << "original"
                                                           << "original"
                                                           << "";
    QTest::newRow("swapped package, matching MD5, signed SHA256 of the original")
        << true << "swapped"
        << "original"
        << "package refused: SHA256 check failed: the package's digest is ";
    QTest::newRow("no key, signed description") << false << "original"
                                                << "original"
                                                << "";
    QTest::newRow("no key, SHA256 wrong, MD5 right")
        << false << "swapped"
        << "original"
        << "package refused: SHA256 check failed: the package's digest is ";
}

// The publisher signed the description of the original package. The server serves it, or, as an
// attacker on the way would, another package with that package's own MD5 beside the signed
// description. The updater installs directly, so the launcher runs the package as soon as it passes.
void TestWorkflowSecureRoad::signedPackages()
{
    QFETCH(bool, hostKey);
    QFETCH(QString, served);
    QFETCH(QString, sha256);
    QFETCH(QString, refusal);
    const bool installs = refusal.isEmpty();

    ++m_run;
    const QString version = QString("2.%1.0").arg(m_run);
    const QString packageName = QString("setup-%1.exe").arg(m_run);
    const ReleaseKey publisher = ReleaseKey::generate();
    QVERIFY(publisher.isValid());
    QFile::remove(markerPath());
    const QString original =
        writeInstaller(QDir::homePath() + QString("/original-%1.exe").arg(m_run), "original " + version);
    QVERIFY(!original.isEmpty());
    const QString servedPath = m_packagesDir + "/" + packageName;
    if (served == "swapped")
        QVERIFY(!writeInstaller(servedPath, "swapped " + version).isEmpty());
    else
        QVERIFY(QFile::copy(original, servedPath));

    const QString descriptionPath = QDir::homePath() + "/description.json";
    {
        QFile file(descriptionPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"NeedUpdate\": 0}");
    }
    ReferenceServer server;
    QVERIFY(server.start({"--description", descriptionPath, "--packages", m_packagesDir}));
    // The attacker's MD5 is the served package's own; the signed SHA256 is the publisher's.
    QVariantMap description{
        {"DownloadURL", server.url("/packages/" + packageName)},
        {"Version", version},
        {"LanchApplication", "setup.exe"},
        {"MD5", md5OfFile(servedPath)},
        {"SHA256", QString::fromLatin1(sha256OfFile(sha256 == "original" ? original : servedPath).toHex())},
        {"Size", double(QFileInfo(servedPath).size())},
        {"Release Date", "2024-03-05"},
        {"What's News", "Faster start-up."}};
    QVariantMap payload = description;
    payload.insert("ProductId", "2834");
    payload.insert("Platform", "win");
    description.insert("NeedUpdate", 1);
    description.insert(
        "SignedDescription",
        publisher.envelope(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson()).toVariantMap());
    {
        QFile file(descriptionPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject::fromVariantMap(description)).toJson());
    }

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isDirectInstallation = true;
    // The launcher's own folder for each run: it is there only when the package was let through.
    parameters.copyInstallPath = QDir::homePath() + QString("/launcher-%1").arg(m_run);
    if (hostKey)
        parameters.publicKey = publisher.publicKeyBase64();
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));

    // The update box (670 x 430) opens with the keyboard on "Update", and takes Return once it
    // has been up for a moment.
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 670, 430, 20000),
             qPrintable(run.log().right(2000)));
    QElapsedTimer offerSeen;
    offerSeen.start();
    QVERIFY(waitOutUnaskedKeyGuard(offerSeen));
    QVERIFY(m_display.pressKeys({"Return"}));
    const QString localPackage = privateFolderPath() + "/setup" + version + ".exe";

    if (installs) {
        // The real launcher, copied and started detached, runs the package that was served.
        QTRY_VERIFY_WITH_TIMEOUT(host.codes().contains("closeApp"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(textOfFile(markerPath()), QString("original %1\n").arg(version), 20000);
        // In a folder made for the run inside the host's folder.
        const QStringList runFolders =
            QDir(parameters.copyInstallPath).entryList({"InstallerProcess-*"}, QDir::Dirs);
        QCOMPARE(runFolders.size(), 1);
        QVERIFY(QFileInfo(parameters.copyInstallPath + "/" + runFolders.first() + "/InstallationProcess.exe")
                    .isExecutable());
        host.closeConnection();
        QVERIFY(run.waitForExit(10000));
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(host.codes(), (QStringList{"isUpdateReminder", "updateOutcome", "closeApp"}));
        QCOMPARE(takeLauncherOutcome(20000), QString("installed"));
        QCOMPARE(md5OfFile(localPackage), md5OfFile(servedPath));
        QVERIFY(!run.log().contains("package refused:"));
        QVERIFY(server.stop());
        return;
    }

    // Refused like a package whose MD5 differs: deleted, and the retry box, with the keyboard on
    // "Retry"; Tab and Space take "Quit".
    QVERIFY2(run.waitForLog("[in]:MainWindow::onShowReDownloadBox------1", 30000),
             qPrintable(run.log().right(2000)));
    QVERIFY2(run.log().contains(refusal), qPrintable(run.log().right(2000)));
    QVERIFY(!run.log().contains("md5 check error"));
    QVERIFY(!QFile::exists(localPackage));
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 10000),
             qPrintable(run.log().right(2000)));
    QVERIFY(m_display.pressKeys({"Tab", "space"}));
    QVERIFY(run.waitForExit(20000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);

    QTRY_COMPARE(host.codes(), (QStringList{"isUpdateReminder", "updateOutcome"}));
    QCOMPARE(reportedOutcome(host.messages()), QString("packageRefused"));
    QCOMPARE(server.requestLines().filter(QRegularExpression("^GET /packages/" + packageName + " ")).size(),
             1);
    QVERIFY(!QFile::exists(localPackage));
    QVERIFY(!QFileInfo::exists(parameters.copyInstallPath));
    QVERIFY2(!QFile::exists(markerPath()), qPrintable(textOfFile(markerPath())));
    QVERIFY(server.stop());
}

void TestWorkflowSecureRoad::untrustedCertificate_data()
{
    QTest::addColumn<bool>("visible"); // the check the user asked for ("isCheck")
    QTest::newRow("visible check") << true;
    QTest::newRow("silent check") << false;
}

// The server speaks https with a certificate from an authority the system does not trust. The
// update it would offer is never seen: the visible check ends in its failure box, the silent one
// ends quietly, and the server has not served a single request.
void TestWorkflowSecureRoad::untrustedCertificate()
{
    QFETCH(bool, visible);
    const TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
    ReferenceServer server;
    QVERIFY(writeInstaller(m_packagesDir + "/setup.exe", "never") != QString());
    QVERIFY(
        server.start(QStringList{"--description", writeDescription(QDir::homePath(), offeredUpdate("3.0.0")),
                                 "--packages", m_packagesDir} +
                     certificates.serverOptions()));
    QVERIFY(server.updateUrl().startsWith("https://"));

    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = visible;
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));

    if (visible) {
        // The failure box (530 x 210) comes at once, not at the check's ten-second limit, and
        // its "OK" ends the run.
        QVERIFY2(run.waitForLog("[in]:MainWindow::onShowCheckFailedBox------1", 8000),
                 qPrintable(run.log().right(2000)));
        QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 10000),
                 qPrintable(run.log().right(2000)));
        QVERIFY(m_display.pressKeys({"Return"}));
        QVERIFY(run.waitForExit(5000));
    } else {
        // Nothing on screen; the run ends as one that found nothing.
        QVERIFY(run.waitForExit(15000));
        QVERIFY(run.log().contains("[in]:MainWindow::onErrorInfo------1"));
        QVERIFY(!run.log().contains("onShowCheckFailedBox"));
    }
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const QString log = run.log();
    QVERIFY2(log.contains("SSL"), qPrintable(log.right(2000)));
    QVERIFY(!log.contains("showUpdateInfoBox"));
    QVERIFY(!log.contains("onShowHighestVersionTip"));
    QTRY_COMPARE(host.codes(), QStringList{"updateOutcome"});
    QCOMPARE(reportedOutcome(host.messages()), QString("checkFailed"));
    QVERIFY2(server.requestLines().isEmpty(), qPrintable(server.requestLines().join('\n')));

    // The same server answers a client that trusts the authority, and logs that request: its
    // empty log above is the updater's doing.
    QCOMPARE(certificates.statusForTrustingClient(server.baseUrl() + "/packages/none"), 404);
    QVERIFY(!server.waitForRequest(QRegularExpression("^GET /packages/none ")).isEmpty());
    QVERIFY(server.stop());
}

WORKFLOW_TEST_MAIN(TestWorkflowSecureRoad)
#include "tst_workflow_secureroad.moc"
