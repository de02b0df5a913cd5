// The host going away in every state of the updater: the real updater program, started as the
// host starts it, is brought into one state (waiting, checking, showing each dialog, downloading,
// verifying, handed off) against the reference update server; then its host either closes the
// connection or is killed. The updater knows its host only through that connection, so a killed
// host is its connection dropped without a close, as the system drops it for a dead process.
// Whatever is on screen, the updater must end within a second with exit code 0, and its download
// worker must not outlive it. The dialogs are on a virtual display, where a person's clicks are
// played with xdotool.
#include "eventwait.h"
#include "filedigest.h"
#include "leftoverworkers.h"
#include "privatefolder.h"
#include "referenceserver.h"
#include "setupdatemessage.h"
#include "testenv.h"
#include "testhost.h"
#include "updaterrun.h"
#include "virtualdisplay.h"
#include "workerprocesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

enum class State
{
    Idle,          // registered, no update parameters yet
    SilentCheck,   // the query is out, nothing on screen
    BusyBox,       // the query is out, the busy box is open
    UpdateBox,     // the update is offered
    LatestTip,     // "Already the latest version"
    QuitPending,   // the offer was closed, the deferred quit has not come yet
    ProgressBox,   // the download is held by the server, the progress box is open
    Downloading,   // bytes are flowing into the partial file
    Verifying,     // the package's digest is being computed
    RetryBox,      // "Download failed!"
    CompletionBox, // "Download Complete!"
    HandedOff,     // the launcher is started and "closeApp" sent
};

constexpr qint64 MiB = 1024 * 1024;
const QString smallPackage = "small.exe";
// Large enough that its digest takes longer than the second the updater has to end: the check
// must give way when the host goes, not hold the updater until the last byte is read.
const QString largePackage = "large.exe";
constexpr qint64 largePackageSize = 384 * MiB;
constexpr int stallAfter = 256 * 1024;

// Outer sizes of the dialogs' windows: the content plus a 5-pixel shadow margin on each side.
constexpr int updateBoxWidth = 670;
constexpr int updateBoxHeight = 430;
constexpr int smallBoxWidth = 530;
constexpr int smallBoxHeight = 210;
// The update box's buttons, in window coordinates.
const QPoint updateButton(555, 380);
const QPoint closeButton(115, 380);

// The updater must be gone this soon after its host.
constexpr int endLimitMs = 1000;

struct Scenario
{
    bool sendsUpdate = true;
    bool isCheck = false;
    bool isDirectInstallation = false;
    QString package; // the package offered; none: the server knows of no update
    bool wrongMd5 = false;
    QStringList serverOptions;
};

Scenario scenarioFor(State state)
{
    Scenario s;
    switch (state) {
    case State::Idle:
        s.sendsUpdate = false;
        break;
    case State::SilentCheck:
    case State::BusyBox:
        s.isCheck = state == State::BusyBox;
        s.package = smallPackage;
        // Far beyond the case, and beyond the busy box's 10-second limit.
        s.serverOptions = QStringList{"--delay", "60000", "--fault-path", "/update"};
        break;
    case State::LatestTip:
        s.isCheck = true;
        break;
    case State::UpdateBox:
    case State::QuitPending:
    case State::CompletionBox:
        s.package = smallPackage;
        break;
    case State::ProgressBox:
        s.package = smallPackage;
        s.serverOptions = QStringList{"--stall-after", QString::number(stallAfter), "--fault-path",
                                      "/packages/" + smallPackage};
        break;
    case State::Downloading:
    case State::Verifying:
        s.package = largePackage;
        break;
    case State::RetryBox:
        s.package = smallPackage;
        s.wrongMd5 = true;
        break;
    case State::HandedOff:
        s.package = smallPackage;
        s.isDirectInstallation = true;
        break;
    }
    return s;
}

bool writeRandomFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(seed);
    QByteArray piece(int(MiB), Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= piece.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        const qint64 n = qMin<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
    }
    return true;
}

bool writeDescription(const QString& path, const Scenario& scenario)
{
    const QJsonObject description{
        {"NeedUpdate", 1},
        {"DownloadURL", "{{server}}/packages/" + scenario.package},
        {"Version", "2.0.1"},
        {"LanchApplication", "setup.exe"},
        {"MD5", scenario.wrongMd5 ? "0123456789abcdef0123456789abcdef" : "{{md5:" + scenario.package + "}}"},
        {"Release Date", "2024-05-17"},
        {"What's News", "Faster start-up."}};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(description).toJson()) > 0;
}

QVariantMap setStyleMessage()
{
    return {{"code", "setStyle"},
            {"style", QVariantMap{{"对话框背景颜色", "#202122"}, {"对话框边框圆角", 6}}}};
}

QVariantMap setUpdateMessage(const Scenario& scenario, const QString& serverAddr)
{
    SetUpdateMessage parameters;
    parameters.language = "en";
    parameters.productId = "2834";
    parameters.platform = "win";
    parameters.installedVersion = "1.2.3.4";
    parameters.serverAddress = serverAddr;
    parameters.mandatoryCheck = true;
    parameters.directInstallation = scenario.isDirectInstallation;
    parameters.exePath = "/opt/lumora/Lumora.exe";
    parameters.installTimeout = 5000;
    parameters.visibleCheck = scenario.isCheck;
    return parameters.toMessage();
}

QString localPackage()
{
    return privateFolderPath() + "/setup2.0.1.exe";
}

qint64 partialSize()
{
    return QFileInfo(localPackage() + "_0").size();
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestHostLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void updaterEndsWhenTheHostGoes_data();
    void updaterEndsWhenTheHostGoes();
    void killedWorkerIsReplacedAndTheDownloadCompletes();

private:
    // The reference server with the scenario's description and faults, the host with its
    // messages, and the updater connecting to that host.
    void startRun(const Scenario& scenario, ReferenceServer& server, TestHost& host, UpdaterRun& updater);
    // Brings the updater into the state, with the clicks it takes; checks on the way that it is
    // there.
    void reach(State state, UpdaterRun& updater, TestHost& host);
    void waitForDialog(const UpdaterRun& updater, int width, int height, VirtualDisplay::Window* window);
    QString launchRecord() const { return m_suite->root() + "/launches.txt"; }

    std::unique_ptr<TestEnvironment> m_suite;
    std::unique_ptr<TestEnvironment> m_case;
    VirtualDisplay m_display;
    QString m_program;
    QString m_packagesDir;
};

void TestHostLoss::initTestCase()
{
    m_suite = std::make_unique<TestEnvironment>();
    const QString bin = QCoreApplication::applicationDirPath();
    for (const QString& program :
         {QString("Update"), QString("DownLoadProcess.exe"), QString("hostloss_launcher")})
        QVERIFY2(QFileInfo(QDir(bin).absoluteFilePath(program)).isExecutable(), qPrintable(program));
    if (!VirtualDisplay::toolsAvailable())
        QSKIP("Xvfb and xdotool are needed to click through the updater's dialogs");
    QVERIFY(m_display.start());

    // The updater's folder as installed, with a launcher that only writes down that it ran. The
    // updater finds its worker and its launcher folder beside its own executable, so that one is
    // a copy; the worker is only started, so a link is enough.
    const QString folder = m_suite->root() + "/program";
    QVERIFY(QDir().mkpath(folder + "/InstallerProcess"));
    m_program = folder + "/Update";
    QVERIFY(QFile::copy(bin + "/Update", m_program));
    QVERIFY(QFile::link(bin + "/DownLoadProcess.exe", folder + "/DownLoadProcess.exe"));
    QVERIFY(QFile::copy(bin + "/hostloss_launcher", folder + "/InstallerProcess/InstallationProcess.exe"));
    qputenv("HOSTLOSS_LAUNCH_RECORD", launchRecord().toLocal8Bit());

    m_packagesDir = m_suite->root() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));
    QVERIFY(writeRandomFile(m_packagesDir + "/" + smallPackage, MiB + 17, 1));
    QVERIFY(writeRandomFile(m_packagesDir + "/" + largePackage, largePackageSize, 2));
}

void TestHostLoss::init()
{
    // Each case its own HOME, settings, logs and temporary folder: no package or declined
    // version is carried over.
    m_case = std::make_unique<TestEnvironment>();
    QFile::remove(launchRecord());
}

void TestHostLoss::cleanup()
{
    QTRY_VERIFY2_WITH_TIMEOUT(leftoverWorkers(m_suite->root()).isEmpty(),
                              "a download worker is still running", 5000);
    m_case.reset();
}

void TestHostLoss::updaterEndsWhenTheHostGoes_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("killed");

    const struct
    {
        State state;
        const char* name;
    } states[] = {
        {State::Idle, "idle"},
        {State::SilentCheck, "silent check"},
        {State::BusyBox, "busy box"},
        {State::UpdateBox, "update box"},
        {State::LatestTip, "latest-version tip"},
        {State::QuitPending, "quit pending after close"},
        {State::ProgressBox, "progress box, transfer held"},
        {State::Downloading, "downloading"},
        {State::Verifying, "verifying"},
        {State::RetryBox, "retry box"},
        {State::CompletionBox, "completion box"},
        {State::HandedOff, "handed off"},
    };
    for (const auto& s : states) {
        QTest::addRow("%s, host closes the connection", s.name) << s.state << false;
        QTest::addRow("%s, host killed", s.name) << s.state << true;
    }
}

void TestHostLoss::updaterEndsWhenTheHostGoes()
{
    QFETCH(State, state);
    QFETCH(bool, killed);

    ReferenceServer server;
    TestHost host;
    UpdaterRun updater;
    startRun(scenarioFor(state), server, host, updater);
    if (QTest::currentTestFailed())
        return;
    reach(state, updater, host);
    if (QTest::currentTestFailed())
        return;

    const bool downloading = state == State::ProgressBox || state == State::Downloading;
    if (downloading) {
        QVERIFY2(!runningWorkers(updater.processId()).isEmpty(), "no worker is downloading");
        QVERIFY(!QFile::exists(localPackage()));
    }

    const qint64 lostAt = updater.elapsed();
    if (killed)
        host.abortConnection();
    else
        host.closeConnection();
    // What the updater had done when its host went.
    const QString logAtLoss = updater.log();

    QVERIFY2(updater.waitForExit(10000), "the updater did not end");
    const qint64 endedAfter = updater.exitedAt() - lostAt;
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    if (state == State::Verifying)
        QVERIFY2(!logAtLoss.contains("checkMd5----"), "the digest was already done when the host went");
    QVERIFY2(endedAfter < endLimitMs,
             qPrintable(QString("the updater ended %1 ms after its host went").arg(endedAfter)));

    QElapsedTimer sinceExit;
    sinceExit.start();
    QVERIFY2(pollUntil([this] { return leftoverWorkers(m_suite->root()).isEmpty(); }, 2000, 5),
             "a download worker outlived the updater");
    const qint64 workerGoneAfter = sinceExit.elapsed();
    QVERIFY(server.stop());
    qInfo().noquote() << QString("ended %1 ms after the host went%2")
                             .arg(endedAfter)
                             .arg(downloading ? QString(", its worker %1 ms after it").arg(workerGoneAfter)
                                              : QString());
}

void TestHostLoss::killedWorkerIsReplacedAndTheDownloadCompletes()
{
    Scenario scenario = scenarioFor(State::ProgressBox);
    // Only the first worker's request is held; its replacement gets the rest.
    scenario.serverOptions << "--fault-times"
                           << "1";
    ReferenceServer server;
    TestHost host;
    UpdaterRun updater;
    startRun(scenario, server, host, updater);
    if (QTest::currentTestFailed())
        return;
    reach(State::ProgressBox, updater, host);
    if (QTest::currentTestFailed())
        return;

    const QList<WorkerProcess> workers = runningWorkers(updater.processId());
    QCOMPARE(workers.size(), 1);
    QCOMPARE(::kill(pid_t(workers.first().pid), SIGKILL), 0);

    // The replacement takes up the partial file where the killed worker left it.
    const QString resumed = QString("^GET /packages/%1 range=bytes=%2- status=206 bytes=%3$")
                                .arg(QRegularExpression::escape(smallPackage))
                                .arg(stallAfter)
                                .arg(QFileInfo(m_packagesDir + "/" + smallPackage).size() - stallAfter);
    QVERIFY2(!server.waitForRequest(QRegularExpression(resumed), 20000).isEmpty(),
             qPrintable(server.requestLines().join('\n')));
    QVERIFY(updater.log().contains(
        QString("=================reDownload==================== %1").arg(stallAfter)));
    QVERIFY(updater.waitForLog("[in]:MainWindow::showContinueMessageBox------2", 20000));
    VirtualDisplay::Window window;
    waitForDialog(updater, smallBoxWidth, smallBoxHeight, &window);
    QCOMPARE(md5OfFile(localPackage()), md5OfFile(m_packagesDir + "/" + smallPackage));
    QVERIFY(!QFile::exists(localPackage() + "_0"));

    host.closeConnection();
    QVERIFY(updater.waitForExit(5000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QVERIFY2(pollUntil([this] { return leftoverWorkers(m_suite->root()).isEmpty(); }, 2000, 5),
             "a download worker outlived the updater");
    QVERIFY(server.stop());
}

void TestHostLoss::startRun(const Scenario& scenario, ReferenceServer& server, TestHost& host,
                            UpdaterRun& updater)
{
    QStringList serverOptions{"--packages", m_packagesDir};
    if (!scenario.package.isEmpty()) {
        const QString description = m_case->root() + "/description.json";
        QVERIFY(writeDescription(description, scenario));
        serverOptions << "--description" << description;
    }
    QVERIFY(server.start(serverOptions + scenario.serverOptions));

    QList<QVariantMap> messages{setStyleMessage()};
    if (scenario.sendsUpdate)
        messages << setUpdateMessage(scenario, server.updateUrl());
    host.sendOnRegistration(messages);
    QVERIFY(host.listen());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", m_display.name());
    updater.setProgram(m_program);
    updater.setEnvironment(environment);
    QVERIFY(updater.start(host.url(), "Host Loss Tests", "Updater"));
}

void TestHostLoss::waitForDialog(const UpdaterRun& updater, int width, int height,
                                 VirtualDisplay::Window* window)
{
    QVERIFY2(pollUntil([&] { return m_display.findWindow(updater.processId(), width, height, window); },
                       20000, 20),
             qPrintable(QString("no %1x%2 dialog on screen").arg(width).arg(height)));
}

void TestHostLoss::reach(State state, UpdaterRun& updater, TestHost& host)
{
    QVERIFY2(
        host.waitForRegistration(20000),
        qPrintable(
            QString("the updater did not register with its host (connections: %1)").arg(host.connections())));
    QCOMPARE(host.registeredName(), QString("UpdateClient"));
    VirtualDisplay::Window window;
    switch (state) {
    case State::Idle:
        QVERIFY(updater.waitForLog("\"setStyle\"", 10000));
        return;
    case State::SilentCheck:
        QVERIFY(updater.waitForLog("[in]:UpdateManager::checkUpdate()", 10000));
        QVERIFY(updater.waitForLog("config:", 10000));
        return;
    case State::BusyBox:
        QVERIFY(updater.waitForLog("[in]:MainWindow::onCheck", 10000));
        waitForDialog(updater, smallBoxWidth, smallBoxHeight, &window);
        return;
    case State::LatestTip:
        QVERIFY(updater.waitForLog("[in]:MainWindow::onShowHighestVersionTip------1", 10000));
        waitForDialog(updater, smallBoxWidth, smallBoxHeight, &window);
        return;
    default:
        break;
    }

    QVERIFY(updater.waitForLog("[in]:MainWindow::showUpdateInfoBox------1", 10000));
    waitForDialog(updater, updateBoxWidth, updateBoxHeight, &window);
    if (state == State::UpdateBox)
        return;
    if (state == State::QuitPending) {
        QVERIFY(m_display.clickUntilGone(updater.processId(), window, updateBoxWidth, updateBoxHeight,
                                         closeButton.x(), closeButton.y()));
        QVERIFY(updater.waitForLog("[in]:MainWindow::onForceupdate_Cancel", 5000));
        return;
    }

    QVERIFY(m_display.clickUntilGone(updater.processId(), window, updateBoxWidth, updateBoxHeight,
                                     updateButton.x(), updateButton.y()));
    QVERIFY(updater.waitForLog("[in]:MainWindow::showDownloadMessageBox------1", 10000));
    switch (state) {
    case State::ProgressBox:
        waitForDialog(updater, smallBoxWidth, smallBoxHeight, &window);
        // All the server lets through has reached the file; the rest is held.
        QVERIFY(pollUntil([] { return partialSize() == stallAfter; }, 20000, 5));
        return;
    case State::Downloading:
        QVERIFY(pollUntil([] { return partialSize() >= 8 * MiB; }, 20000));
        return;
    case State::Verifying:
        QVERIFY(updater.waitForLog("[in]:MainWindow::checkMd5", 30000));
        return;
    case State::RetryBox:
        QVERIFY(updater.waitForLog("[in]:MainWindow::onShowReDownloadBox------1", 20000));
        QVERIFY(updater.log().contains("md5 check error"));
        waitForDialog(updater, smallBoxWidth, smallBoxHeight, &window);
        return;
    case State::CompletionBox:
        QVERIFY(updater.waitForLog("[in]:MainWindow::showContinueMessageBox------2", 20000));
        waitForDialog(updater, smallBoxWidth, smallBoxHeight, &window);
        return;
    case State::HandedOff:
        QVERIFY2(host.waitForCode("closeApp", 20000), "the updater did not ask its host to close");
        QVERIFY(updater.log().contains("process.startDetached InstallationProcess"));
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(launchRecord()), "the launcher did not run", 5000);
        return;
    default:
        QFAIL("no way into this state");
    }
}

QTEST_GUILESS_MAIN(TestHostLoss)
#include "tst_hostloss.moc"
