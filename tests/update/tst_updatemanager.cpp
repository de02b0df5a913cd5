#include "buildsettings.h"
#include "logcapture.h"
#include "privatefolder.h"
#include "referenceserver.h"
#include "testcertificates.h"
#include "testenv.h"
#include "timingslack.h"
#include "updatemanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// The address the server listens on inside the proxy case's network namespace.
const QString namespaceAddress = "10.77.0.1";
const char* const proxyNamespaceMarker = "UPDATER_TEST_IN_NETWORK_NAMESPACE";

int runInNetworkNamespace(const QStringList& testArguments, QString* output)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(proxyNamespaceMarker, "1");
    child.setProcessEnvironment(environment);
    const QString setUp = QString("ip link set lo up && ip addr add %1/32 dev lo || exit 125; exec \"$@\"")
                              .arg(namespaceAddress);
    child.start("unshare", QStringList{geteuid() == 0 ? "-n" : "-Urn", "sh", "-c", setUp, "sh",
                                       QCoreApplication::applicationFilePath()} +
                               testArguments);
    const bool finished = child.waitForFinished(300000);
    *output = QString::fromLocal8Bit(child.readAll());
    if (!finished)
        return child.error() == QProcess::FailedToStart ? -1 : 1;
    if (child.exitCode() == 125 || (child.exitCode() == 1 && output->contains("unshare:")))
        return -1;
    return child.exitCode();
}

// tinyproxy on a free port of 127.0.0.1, logging every request to `logPath`; http_proxy points at
// it for this process and the worker it starts.
bool startTinyproxy(QProcess& tinyproxy, const QString& logPath)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return false;
    const quint16 port = probe.serverPort();
    probe.close();
    const QString config = logPath + ".conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(
        QString("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Connect\nAllow 127.0.0.1\n")
            .arg(port)
            .arg(logPath)
            .toUtf8());
    file.close();
    tinyproxy.setProcessChannelMode(QProcess::ForwardedChannels);
    tinyproxy.start("tinyproxy", {"-d", "-c", config});
    if (!tinyproxy.waitForStarted(5000))
        return false;
    const bool listening = QTest::qWaitFor(
        [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        },
        10000);
    qputenv("http_proxy", QString("http://127.0.0.1:%1").arg(port).toLatin1());
    return listening;
}

QString md5Hex(const char* signingText)
{
    return QString(QCryptographicHash::hash(QByteArray(signingText), QCryptographicHash::Md5).toHex());
}

const QByteArray kDescription =
    "{\"NeedUpdate\":1,\"Version\":\"2.0.1\",\"LanchApplication\":\"setup.exe\","
    "\"upgrade_type\":101,\"Release Date\":\"2024-05-01\",\"What's News\":\"Faster.\"}";

} // namespace

class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shippedDefaults();
    void queryUrl_data();
    void queryUrl();
    void serverReceivesTheQueryAsBuilt();
    void answers_data();
    void answers();
    void errors_data();
    void errors();
    void unreadableAnswers_data();
    void unreadableAnswers();
    void timeOutReportsOnceAndIgnoresTheLateReply();
    void watchdogCoversTheRedirects();
    void endlessBodyIsCutAtTheSizeLimit();
    void slowEndlessBodyIsDroppedAtTheWatchdog();
    void selfRedirectStopsAfterFiveRedirects();
    void redirectsOutsideTheWebAreRefused_data();
    void redirectsOutsideTheWebAreRefused();
    void downloadRunsThroughTheWorker_data();
    void downloadRunsThroughTheWorker();
    void untrustedCertificateFailsTheCheck();

private:
    void writeDescription(const QByteArray& body);
    QStringList serverFiles() const;

    TestEnvironment m_env;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestUpdateManager::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    QDir(m_files->path()).mkpath("packages");
    writeDescription(kDescription);
}

void TestUpdateManager::writeDescription(const QByteArray& body)
{
    QFile file(m_files->filePath("description.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
}

QStringList TestUpdateManager::serverFiles() const
{
    return {"--description", m_files->filePath("description.json"), "--packages",
            m_files->filePath("packages")};
}

void TestUpdateManager::shippedDefaults()
{
    QCOMPARE(QString(UPDATER_SIGNING_KEY), QString("^~&%7*!@"));
    QCOMPARE(QString(UPDATER_ORGANIZATION_WORD), QString("Vellumcore"));

    UpdateManager manager;
    QCOMPARE(manager.timeoutInterval(), 50000);
    QCOMPARE(manager.m_strServerAddr, QString("http://127.0.0.1:8080/update"));
    QCOMPARE(manager.m_strOrganization, QString("Vellumcore"));
    QVERIFY(manager.m_strPackageType.isEmpty());
}

void TestUpdateManager::queryUrl_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("packageType");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("url");

    const QString endpoint = "http://127.0.0.1:8080/update";
    QTest::newRow("default parameters")
        << "en"
        << "2834"
        << "win"
        << "1.0.0" << QString() << "Vellumcore"
        << endpoint + "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=624406167f6fdfe863ef5f57825dcaa5";
    QTest::newRow("package type after an unchanged signature")
        << "en"
        << "2834"
        << "win"
        << "1.0.0"
        << "full"
        << "Vellumcore"
        << endpoint + "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=624406167f6fdfe863ef5f57825dcaa5&"
                      "package_type=full";
    QTest::newRow("another organisation word")
        << "en"
        << "2834"
        << "win"
        << "1.0.0" << QString() << "Otherword"
        << endpoint + "?&a=u&lang=en&pid=2834&platform=win&v=1.0.0&verify=" +
               md5Hex("a=u&lang=en&pid=2834&platform=win&v=1.0.0&key=^~&Otherword*!@");
    QTest::newRow("other parameters, unencoded")
        << "zh-CN"
        << "77"
        << "mac"
        << "3.2.1 beta"
        << "lite"
        << "Vellumcore"
        << endpoint + "?&a=u&lang=zh-CN&pid=77&platform=mac&v=3.2.1 beta&verify=" +
               md5Hex("a=u&lang=zh-CN&pid=77&platform=mac&v=3.2.1 beta&key=^~&Vellumcore*!@") +
               "&package_type=lite";
}

void TestUpdateManager::queryUrl()
{
    QFETCH(QString, lang);
    QFETCH(QString, pid);
    QFETCH(QString, platform);
    QFETCH(QString, version);
    QFETCH(QString, packageType);
    QFETCH(QString, organization);
    QFETCH(QString, url);

    UpdateManager manager;
    manager.m_strLang = lang;
    manager.m_strPid = pid;
    manager.m_strPlatForm = platform;
    manager.m_strVersion = version;
    manager.m_strPackageType = packageType;
    manager.m_strOrganization = organization;
    QCOMPARE(manager.getUpdateConfig(), url);
}

void TestUpdateManager::serverReceivesTheQueryAsBuilt()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.m_strPackageType = "full";
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(0).toBool(), true);
    const QVariantHash expected{
        {"NeedUpdate", 1.0},     {"Version", "2.0.1"},           {"LanchApplication", "setup.exe"},
        {"upgrade_type", 101.0}, {"Release Date", "2024-05-01"}, {"What's News", "Faster."}};
    QCOMPARE(info.at(0).at(1).value<QVariantHash>(), expected);

    const QString url = manager.getUpdateConfig();
    const QString target = url.mid(server.baseUrl().size());
    // Compared up to the byte count, which depends on whether the answer went out compressed.
    const QString logged = server.waitForRequest(QRegularExpression("^GET /update"));
    QVERIFY2(logged.startsWith(QString("GET %1 range=- status=200 bytes=").arg(target)), qPrintable(logged));

    QCOMPARE(manager.getUpdateFilePath(), privateFolderPath() + "/setup2.0.1.exe");
    QVERIFY(server.stop());
}

void TestUpdateManager::answers_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QStringList>("requests");

    const QStringList asked{"GET /update?"};
    QTest::newRow("update available") << kDescription << QStringList() << true << asked;
    QTest::newRow("no update") << QByteArray("{\"NeedUpdate\":0,\"Version\":\"2.0.1\"}") << QStringList()
                               << false << asked;
    QTest::newRow("object without NeedUpdate")
        << QByteArray("{\"Version\":\"2.0.1\"}") << QStringList() << false << asked;
    QTest::newRow("301 followed") << kDescription << QStringList{"--redirect", "301"} << true
                                  << QStringList{"GET /update?", "GET /update/moved?"};
}

void TestUpdateManager::answers()
{
    QFETCH(QByteArray, description);
    QFETCH(QStringList, options);
    QFETCH(bool, flag);
    QFETCH(QStringList, requests);

    writeDescription(description);
    ReferenceServer server;
    QVERIFY(server.start(serverFiles() + options));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(0).toBool(), flag);
    if (flag)
        QCOMPARE(info.at(0).at(1).value<QVariantHash>().value("Version").toString(), QString("2.0.1"));
    else
        QVERIFY(info.at(0).at(1).value<QVariantHash>().isEmpty());

    // A request's line is written by the server's thread once its answer has gone out, so a
    // redirect's line may come after the line of the request it led to; the server's list of
    // requests keeps the order they came in.
    QTRY_COMPARE(server.requestLines().size(), requests.size());
    const QStringList lines = server.requestLines();
    const QList<ReferenceServer::Hit> hits = server.hits();
    QCOMPARE(hits.size(), requests.size());
    for (int i = 0; i < requests.size(); ++i) {
        QVERIFY2(
            !lines.filter(QRegularExpression("^" + QRegularExpression::escape(requests.at(i)))).isEmpty(),
            qPrintable(lines.join('\n')));
        QCOMPARE(hits.at(i).method + " " + hits.at(i).path + "?", requests.at(i));
    }
    QVERIFY(server.stop());
}

void TestUpdateManager::errors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("words");

    QTest::newRow("404") << "/nothing" << QString() << false << "Not Found";
    QTest::newRow("403 for a signature the server does not accept") << "/update"
                                                                    << "Otherword" << false << "Forbidden";
    QTest::newRow("connection refused") << "/update" << QString() << true << "Connection refused";
}

void TestUpdateManager::errors()
{
    QFETCH(QString, path);
    QFETCH(QString, organization);
    QFETCH(bool, refused);
    QFETCH(QString, words);

    ReferenceServer server;
    QVERIFY(server.start(serverFiles()));
    QString base = server.baseUrl();
    if (refused) {
        // A port that was just free and is closed again: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        base = QString("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    }
    UpdateManager manager;
    manager.m_strServerAddr = base + path;
    if (!organization.isEmpty())
        manager.m_strOrganization = organization;
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
    const QString text = error.at(0).at(0).toString();
    QVERIFY2(text.contains(words), qPrintable(text));
    QVERIFY(server.stop());
}

// The reference server speaks TLS with a certificate from a throw-away authority that the machine
// does not trust. The query fails on its failure path before any request reaches the server; a
// client that is given the authority shows that the same server answers.
void TestUpdateManager::untrustedCertificateFailsTheCheck()
{
    const TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
    ReferenceServer server;
    QVERIFY(server.start(serverFiles() + certificates.serverOptions()));
    QVERIFY(server.updateUrl().startsWith("https://"));

    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);
    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
    QVERIFY2(error.at(0).at(0).toString().contains("SSL"), qPrintable(error.at(0).at(0).toString()));
    QVERIFY2(server.requestLines().isEmpty(), qPrintable(server.requestLines().join('\n')));

    QCOMPARE(certificates.statusForTrustingClient(server.baseUrl() + "/packages/none"), 404);
    QVERIFY(!server.waitForRequest(QRegularExpression("^GET /packages/none ")).isEmpty());
    QVERIFY(server.stop());
}

void TestUpdateManager::unreadableAnswers_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("body not JSON") << QByteArray("<html>busy</html>") << QStringList();
    QTest::newRow("JSON array") << QByteArray("[{\"NeedUpdate\":1}]") << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList();
    QTest::newRow("302 not followed, its text read") << kDescription << QStringList{"--redirect", "302"};
}

// A reply that is not an update description at all is a failed check, not "nothing newer".
void TestUpdateManager::unreadableAnswers()
{
    QFETCH(QByteArray, description);
    QFETCH(QStringList, options);

    writeDescription(description);
    ReferenceServer server;
    QVERIFY(server.start(serverFiles() + options));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QCOMPARE(error.at(0).at(0).toString(), QString("The reply is not an update description"));
    QVERIFY(!info.wait(200));
    QCOMPARE(error.count(), 1);
    QCOMPARE(server.requestLines().size(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::timeOutReportsOnceAndIgnoresTheLateReply()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles() << "--delay"
                                       << "1500"
                                       << "--fault-path"
                                       << "/update"
                                       << "--fault-times"
                                       << "1"));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(200);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(5000));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection timed out"));
    QCOMPARE(info.count(), 0);

    // The late answer reaches the client moments after the server logs it.
    QVERIFY(!server.waitForRequest(QRegularExpression("status=200 .*fault=delay$"), 10000).isEmpty());
    QVERIFY(!info.wait(500));
    QCOMPARE(error.count(), 1);

    // The next check is watched and answered afresh.
    manager.setTimeoutInterval(10000);
    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QCOMPARE(info.at(0).at(0).toBool(), true);
    QCOMPARE(error.count(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::watchdogCoversTheRedirects()
{
    ReferenceServer server;
    QVERIFY(server.start(serverFiles() << "--redirect"
                                       << "301"
                                       << "--delay"
                                       << "1500"
                                       << "--fault-path"
                                       << "/update/moved"));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(500);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    QElapsedTimer elapsed;
    elapsed.start();
    manager.checkUpdate();
    QVERIFY(error.wait(500 + kTimingSlackMs));
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection timed out"));
    QVERIFY(elapsed.elapsed() < 1500);
    // The redirected request was asked for, and its late answer never reaches the client.
    QVERIFY(
        !server.waitForRequest(QRegularExpression("^GET /update/moved\\?.* fault=delay$"), 10000).isEmpty());
    QVERIFY(!info.wait(500));
    QCOMPARE(error.count(), 1);
    QVERIFY(server.stop());
}

void TestUpdateManager::endlessBodyIsCutAtTheSizeLimit()
{
    ReferenceServer server;
    QVERIFY(server.start());
    server.queueFault("/update", ServerFault::endless());
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(30000);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(30000));
    // At the limit, not at the watchdog.
    QVERIFY2(error.at(0).at(0).toString().contains("larger than 1048576 bytes"),
             qPrintable(error.at(0).at(0).toString()));
    QCOMPARE(info.count(), 0);

    // The connection is closed, so the server stops: what it sent beyond the limit is only what
    // the sockets' buffers held. Left running, it sends hundreds of megabytes a second.
    QTRY_COMPARE_WITH_TIMEOUT(server.bodiesCutByClient(), 1, 10000);
    const qint64 sent = server.bodyBytesSent();
    QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
    QVERIFY(!error.wait(300));
    QCOMPARE(server.bodyBytesSent(), sent);
    QCOMPARE(error.count(), 1);
}

void TestUpdateManager::slowEndlessBodyIsDroppedAtTheWatchdog()
{
    // A few bytes every 50 ms: the body never ends, and the server notices at once that the
    // client has gone.
    ReferenceServer server;
    QVERIFY(server.start());
    server.queueFault("/update", ServerFault::endless(800));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(500);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    QElapsedTimer elapsed;
    elapsed.start();
    manager.checkUpdate();
    QVERIFY(error.wait(500 + kTimingSlackMs));
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection timed out"));
    // Never early: a coarse timer may fire 5 % before its time.
    QVERIFY2(elapsed.elapsed() >= 500, qPrintable(QString::number(elapsed.elapsed())));
    // The request is aborted with the time-out, not left reading in the background.
    QTRY_COMPARE_WITH_TIMEOUT(server.bodiesCutByClient(), 1, 500 + kTimingSlackMs);
    QVERIFY(!error.wait(300));
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);
}

void TestUpdateManager::selfRedirectStopsAfterFiveRedirects()
{
    // Two checks' worth of redirects to the very address asked for.
    ReferenceServer server;
    QVERIFY(server.start());
    server.queueFault("/update", ServerFault::redirect("{{self}}"), 12);
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    manager.setTimeoutInterval(30000);
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QVERIFY2(error.at(0).at(0).toString().contains("More than 5 redirects"),
             qPrintable(error.at(0).at(0).toString()));
    QCOMPARE(server.requests("/update"), 6);
    // Nothing goes on asking once the check has failed.
    QVERIFY(!error.wait(500));
    QCOMPARE(server.requests("/update"), 6);
    QCOMPARE(error.count(), 1);
    QCOMPARE(info.count(), 0);

    // The next check counts its redirects afresh.
    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QCOMPARE(server.requests("/update"), 12);
}

void TestUpdateManager::redirectsOutsideTheWebAreRefused_data()
{
    QTest::addColumn<QString>("target");

    const QByteArray secret = "{\"NeedUpdate\":1,\"Version\":\"6.6.6\",\"What's News\":\"local secret\"}";
    QTest::newRow("file") << QString("file://{{description}}");
    QTest::newRow("data") << "data:application/json;base64," + QString::fromLatin1(secret.toBase64());
    QTest::newRow("ftp") << "ftp://127.0.0.1/description.json";
    QTest::newRow("relative, no scheme") << "/update/moved";
}

void TestUpdateManager::redirectsOutsideTheWebAreRefused()
{
    QFETCH(QString, target);

    writeDescription("{\"NeedUpdate\":1,\"Version\":\"6.6.6\",\"What's News\":\"local secret\"}");
    target.replace("{{description}}", m_files->filePath("description.json"));
    LogCapture::clear();
    ReferenceServer server;
    QVERIFY(server.start());
    server.queueFault("/update", ServerFault::redirect(target.toStdString()));
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    QSignalSpy error(&manager, &UpdateManager::errorInfo);

    manager.checkUpdate();
    QVERIFY(error.wait(10000));
    QVERIFY2(error.at(0).at(0).toString().contains("refused"), qPrintable(error.at(0).at(0).toString()));
    QVERIFY(!info.wait(300));
    QCOMPARE(server.requests("/update"), 1);
    QVERIFY(!LogCapture::contains("local secret"));
}

void TestUpdateManager::downloadRunsThroughTheWorker_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<bool>("bypassed"); // no_proxy lists the server's address
    QTest::newRow("http") << false << false << false;
    QTest::newRow("https from a trusted server") << true << false << false;
    QTest::newRow("through the system proxy") << false << true << false;
    QTest::newRow("server listed in no_proxy, reached directly") << false << true << true;
}

void TestUpdateManager::downloadRunsThroughTheWorker()
{
    QFETCH(bool, https);
    QFETCH(bool, proxy);
    QFETCH(bool, bypassed);
    if (!QFile::exists(QCoreApplication::applicationDirPath() + "/DownLoadProcess.exe"))
        QSKIP("the download worker is not built");
    QStringList tlsOptions;
    if (https && qEnvironmentVariableIsSet(TestCertificates::trustedMarker)) {
        tlsOptions = qEnvironmentVariable("UPDATER_TEST_TLS_OPTIONS").split('\n');
    } else if (https) {
        // The case runs again in a process that trusts the test's authority, query and worker alike.
        const TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
        qputenv("UPDATER_TEST_TLS_OPTIONS", certificates.serverOptions().join('\n').toLocal8Bit());
        QString output;
        const int code =
            certificates.runTrusting(QCoreApplication::applicationFilePath(),
                                     {"downloadRunsThroughTheWorker:https from a trusted server"}, &output);
        if (code < 0)
            QSKIP(qPrintable("no private mount namespace can be made here: " + output));
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY2(output.contains(
                     "PASS   : TestUpdateManager::downloadRunsThroughTheWorker(https from a trusted server)"),
                 qPrintable(output));
        return;
    }
    QStringList proxyOptions;
    QString proxyLog;
    if (proxy && !qEnvironmentVariableIsSet(proxyNamespaceMarker)) {
        // Qt never sends loopback addresses through a proxy, so the case runs again in a network
        // namespace of its own where the server listens on an address that is not loopback.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QString output;
        const int code = runInNetworkNamespace({"downloadRunsThroughTheWorker:" + row}, &output);
        if (code < 0)
            QSKIP(qPrintable("no network namespace can be made here: " + output));
        QVERIFY2(code == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : TestUpdateManager::downloadRunsThroughTheWorker(" + row + ")"),
                 qPrintable(output));
        return;
    }
    QProcess tinyproxy;
    if (proxy) {
        proxyLog = m_files->filePath("tinyproxy.log");
        QVERIFY(startTinyproxy(tinyproxy, proxyLog));
        proxyOptions = QStringList{"--listen", namespaceAddress};
        // A list, as people write it, with the server's address neither first nor last.
        if (bypassed)
            qputenv("no_proxy",
                    QString("updates.example,%1,.internal.example").arg(namespaceAddress).toLatin1());
    }

    QByteArray package(3 * 1024 * 1024, '\0');
    for (int i = 0; i < package.size(); ++i)
        package[i] = char((i * 13) % 253);
    QFile file(m_files->filePath("packages/setup.exe"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(package);
    file.close();
    writeDescription("{\"NeedUpdate\":1,\"Version\":\"2.0.1\",\"LanchApplication\":\"setup.exe\","
                     "\"DownloadURL\":\"{{server}}/packages/setup.exe\"}");

    ReferenceServer server;
    QVERIFY(server.start(serverFiles() + tlsOptions + proxyOptions));
    QCOMPARE(server.updateUrl().startsWith("https://"), https);
    UpdateManager manager;
    manager.m_strServerAddr = server.updateUrl();
    QSignalSpy info(&manager, &UpdateManager::updateInfo);
    manager.checkUpdate();
    QVERIFY(info.wait(10000));
    QVERIFY(info.at(0).at(0).toBool());
    QCOMPARE(info.at(0).at(1).toHash().value("DownloadURL").toString(),
             server.baseUrl() + "/packages/setup.exe");

    QSignalSpy progress(&manager, &UpdateManager::updateProgress);
    manager.download();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && !progress.last().at(2).toString().isEmpty(), 60000);
    const QList<QVariant> completion = progress.last();
    const QString path = privateFolderPath() + "/setup2.0.1.exe";
    QCOMPARE(completion.at(0).toString(), QString());
    QCOMPARE(completion.at(1).toDouble(), 1.0);
    QCOMPARE(completion.at(2).toString(), path);
    QFile downloaded(path);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QVERIFY(downloaded.readAll() == package);
    manager.stopDownload();
    QVERIFY(server.stop());
    if (proxy) {
        // The proxy's own log shows both, the query and the worker's download; or, when no_proxy
        // lists the server, not a word of its address, while the server saw both requests.
        QFile log(proxyLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains("GET " + server.updateUrl() + "?") != bypassed, qPrintable(text));
        QVERIFY2(text.contains("GET " + server.baseUrl() + "/packages/setup.exe") != bypassed,
                 qPrintable(text));
        if (bypassed) {
            QVERIFY2(!text.contains(namespaceAddress), qPrintable(text));
            QVERIFY(!server.requestLines().filter(QRegularExpression("^GET /update\\?")).isEmpty());
            QVERIFY(!server.requestLines().filter(QRegularExpression("^GET /packages/setup.exe ")).isEmpty());
        }
        tinyproxy.terminate();
        QVERIFY(tinyproxy.waitForFinished(5000));
    }
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    LogCapture::install();
    TestUpdateManager test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatemanager.moc"
