#include "referenceserver.h"
#include "testhost.h"
#include "timingslack.h"
#include "updaterrun.h"
#include "virtualdisplay.h"
#include "workflowmain.h"
#include "workflowscenario.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>

// What a screen reader hears from the real updater: the program in a virtual display with a
// private D-Bus session, the accessibility bus on it, and a probe (atspi_probe.py, through
// pyatspi) that listens to the focus and caret events and reads the accessible tree as a screen
// reader does. The keys and clicks are a person's, through xdotool.
namespace {

const char* const kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
// The system's Python, which has the Debian packages (pyatspi), whatever python3 comes first in PATH.
const char* const kPython = "/usr/bin/python3";

// A program started in a process group of its own, so that it is stopped with everything it
// started (the accessibility bus's own daemon and registry).
bool startInItsOwnGroup(QProcess& process, const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.start("setsid", QStringList{program} + arguments);
    return process.waitForStarted(5000);
}

void stopGroup(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 group = process.processId();
    ::kill(-pid_t(group), SIGTERM);
    if (!process.waitForFinished(5000)) {
        ::kill(-pid_t(group), SIGKILL);
        process.waitForFinished(5000);
    }
}

} // namespace

class TestWorkflowScreenReader : public QObject
{
    Q_OBJECT

public:
    // Empty when everything the test needs is installed; else what is missing.
    static QString missingTools();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offerIsHeardFromItsButtons();
    void busyBoxThenCheckFailedAlert();

private:
    // One command to the probe and its answer; a null value when none came in time.
    QJsonValue ask(const QString& command, int timeoutMs = 10000);
    // Gathers the program's focus events until none has come for a while, and returns them all.
    QJsonArray settledEvents(int quietMs = 1000, int timeoutMs = 15000);
    // The name of the last focus event and of the last item that said it took the focus.
    static QString lastFocusName(const QJsonArray& events, const QString& type);
    // The first node of the program's tree with this value under this key ("name", "role").
    QJsonObject node(const QString& key, const QString& value);
    void checkTree();

    VirtualDisplay m_display;
    QProcess m_bus;
    QProcess m_launcher;
    QProcess m_probe;
    QString m_packagesDir;
};

QString TestWorkflowScreenReader::missingTools()
{
    QStringList missing;
    if (!VirtualDisplay::toolsAvailable())
        missing << "Xvfb and xdotool";
    for (const char* tool : {"dbus-daemon", "dbus-send", "setsid"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    if (!QFileInfo(kBusLauncher).isExecutable())
        missing << "at-spi2-core";
    if (QProcess::execute(kPython, {"-c", "import pyatspi"}) != 0)
        missing << "python3-pyatspi";
    return missing.join(", ");
}

void TestWorkflowScreenReader::initTestCase()
{
    QVERIFY(QFileInfo(UpdaterRun::programPath()).isExecutable());
    QVERIFY(m_display.start());
    m_display.movePointer(0, 0);
    m_packagesDir = QDir::homePath() + "/packages";
    QVERIFY(QDir().mkpath(m_packagesDir));

    // The session bus, then the accessibility bus announced on it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display.name());
    QVERIFY(
        startInItsOwnGroup(m_bus, "dbus-daemon", {"--session", "--nofork", "--print-address"}, environment));
    QVERIFY(m_bus.waitForReadyRead(5000));
    const QString address = QString::fromLatin1(m_bus.readLine()).trimmed();
    QVERIFY2(address.startsWith("unix:"), qPrintable(address));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(startInItsOwnGroup(m_launcher, kBusLauncher, {"--launch-immediately"}, environment));
    const auto busAnnounced = [&] {
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start("dbus-send",
                    {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"});
        return query.waitForFinished(5000) && query.readAllStandardOutput().contains("boolean true");
    };
    QVERIFY(QTest::qWaitFor(busAnnounced, 10000));

    // The reader listens before the program starts, as a screen reader that is already running.
    m_probe.setProcessEnvironment(environment);
    m_probe.start(kPython, {QFINDTESTDATA("atspi_probe.py")});
    QVERIFY(m_probe.waitForStarted(5000));
    const QJsonValue ready = ask(QString(), 20000);
    QVERIFY2(ready.toObject().value("ready").toBool(), qPrintable(QJsonDocument(ready.toObject()).toJson()));

    // For the updater this test starts; the test itself keeps the offscreen platform.
    qputenv("DISPLAY", m_display.name().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_ACCESSIBILITY", "1");
}

void TestWorkflowScreenReader::cleanupTestCase()
{
    if (m_probe.state() != QProcess::NotRunning) {
        m_probe.write("quit\n");
        if (!m_probe.waitForFinished(5000)) {
            m_probe.kill();
            m_probe.waitForFinished(5000);
        }
    }
    stopGroup(m_launcher);
    stopGroup(m_bus);
}

QJsonValue TestWorkflowScreenReader::ask(const QString& command, int timeoutMs)
{
    if (!command.isEmpty())
        m_probe.write(command.toUtf8() + '\n');
    QElapsedTimer clock;
    clock.start();
    while (!m_probe.canReadLine() && clock.elapsed() < timeoutMs && m_probe.state() == QProcess::Running)
        m_probe.waitForReadyRead(100);
    if (!m_probe.canReadLine()) {
        qWarning().noquote() << "probe:" << m_probe.readAllStandardError();
        return QJsonValue();
    }
    const QJsonDocument answer = QJsonDocument::fromJson(m_probe.readLine());
    return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
}

QJsonArray TestWorkflowScreenReader::settledEvents(int quietMs, int timeoutMs)
{
    QJsonArray all;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceLast;
    sinceLast.start();
    while (clock.elapsed() < timeoutMs) {
        const QJsonArray some = ask("events").toArray();
        for (const QJsonValue& event : some)
            all.append(event);
        if (!some.isEmpty())
            sinceLast.restart();
        else if (!all.isEmpty() && sinceLast.elapsed() >= quietMs)
            break;
        QTest::qWait(100);
    }
    return all;
}

QString TestWorkflowScreenReader::lastFocusName(const QJsonArray& events, const QString& type)
{
    for (int index = events.size() - 1; index >= 0; --index) {
        const QJsonObject event = events.at(index).toObject();
        const QString eventType = event.value("type").toString();
        if (type == "focus" && eventType.startsWith("focus"))
            return event.value("name").toString() + " (" + event.value("role").toString() + ")";
        if (type == "focused" && eventType.startsWith("object:state-changed:focused") &&
            event.value("detail1").toInt() == 1)
            return event.value("name").toString() + " (" + event.value("role").toString() + ")";
    }
    return QString();
}

QJsonObject TestWorkflowScreenReader::node(const QString& key, const QString& value)
{
    const QJsonArray tree = ask("tree").toArray();
    for (const QJsonValue& found : tree)
        if (found.toObject().value(key).toString() == value)
            return found.toObject();
    return QJsonObject();
}

// What every dialog's tree must be: each node under the one that lists it, shown, named unless it
// is the host widget that holds the document, and no action offered twice.
void TestWorkflowScreenReader::checkTree()
{
    const QJsonArray tree = ask("tree").toArray();
    QVERIFY(!tree.isEmpty());
    for (const QJsonValue& value : tree) {
        const QJsonObject node = value.toObject();
        const QString what = QJsonDocument(node).toJson(QJsonDocument::Compact);
        QVERIFY2(node.value("parentIsFinder").toBool(), qPrintable(what));
        const QJsonArray states = node.value("states").toArray();
        QVERIFY2(states.contains("visible") && states.contains("showing"), qPrintable(what));
        if (node.value("role").toString() != "filler")
            QVERIFY2(!node.value("name").toString().isEmpty(), qPrintable(what));
        QStringList actions;
        for (const QJsonValue& action : node.value("actions").toArray())
            actions << action.toString();
        QStringList distinct = actions;
        distinct.removeDuplicates();
        QVERIFY2(actions == distinct, qPrintable(what));
        if (node.value("depth").toInt() == 0)
            QVERIFY2(states.contains("modal"), qPrintable(what));
    }
}

// A silent check's offer: heard from "Update"; Tab reaches the notes, whose caret the arrow keys
// move; the buttons are where they are drawn on the screen; a click there downloads a package
// that fails its check, and the retry box is an alert heard from "Try Again".
void TestWorkflowScreenReader::offerIsHeardFromItsButtons()
{
    QFile installer(m_packagesDir + "/setup.exe");
    QVERIFY(installer.open(QIODevice::WriteOnly));
    installer.write("#!/bin/sh\nexit 0\n");
    installer.close();
    QVariantMap description = offeredUpdate("2.0.3");
    QStringList notes;
    for (int line = 1; line <= 40; ++line)
        notes << QString("Line %1 of the release notes.").arg(line);
    description.insert("What's News", notes.join('\n'));
    description.insert("MD5", "0123456789abcdef0123456789abcdef");
    ReferenceServer server;
    QVERIFY(server.start(
        {"--description", writeDescription(QDir::homePath(), description), "--packages", m_packagesDir}));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));
    QVERIFY(ask(QString("follow %1").arg(run.processId())).toObject().value("following").toBool());

    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 670, 430, 20000),
             qPrintable(run.log().right(2000)));
    QJsonArray events = settledEvents();
    QCOMPARE(lastFocusName(events, "focus"), QString("Update (push button)"));
    QCOMPARE(lastFocusName(events, "focused"), QString("Update (push button)"));
    const QJsonArray windows = ask("windows").toArray();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.at(0).toObject().value("role").toString(), QString("dialog"));
    checkTree();

    // Tab: the notes, a read-only text named for what it is, whose caret the keys move.
    QVERIFY(m_display.pressKeys({"Tab"}));
    events = settledEvents();
    QCOMPARE(lastFocusName(events, "focus"), QString("Release notes (text)"));
    const QJsonObject notesNode = node("name", "Release notes");
    const QJsonArray notesStates = notesNode.value("states").toArray();
    QVERIFY2(notesStates.contains("read only") && !notesStates.contains("editable"),
             qPrintable(QJsonDocument(notesNode).toJson(QJsonDocument::Compact)));
    QCOMPARE(ask("caret Release notes").toObject().value("caret").toInt(-1), 0);
    QVERIFY(m_display.pressKeys({"Down", "Down", "Right"}));
    const int expected = 2 * (notes.first().size() + 1) + 1;
    QTRY_COMPARE_WITH_TIMEOUT(ask("caret Release notes").toObject().value("caret").toInt(-1), expected, 5000);
    events = settledEvents();
    int caretMoves = 0;
    for (const QJsonValue& event : events)
        caretMoves += event.toObject().value("type").toString().startsWith("object:text-caret-moved");
    QVERIFY2(caretMoves >= 3, qPrintable(QJsonDocument(events).toJson(QJsonDocument::Compact)));

    // Where the buttons are drawn: the window's origin, the shadow margin and the layout.
    VirtualDisplay::Window window;
    QVERIFY(m_display.findWindow(run.processId(), 670, 430, &window));
    const QPoint updateAt(window.x + 5 + 660 - 50 - 60, window.y + 5 + 420 - 30 - 15);
    const QPoint closeAt(window.x + 5 + 50 + 60, window.y + 5 + 420 - 30 - 15);
    for (const auto& [name, point] : {std::pair<QString, QPoint>{"Update", updateAt}, {"Close", closeAt}}) {
        const QJsonArray extents = node("name", name).value("extents").toArray();
        QCOMPARE(extents.size(), 4);
        const QRect onScreen(extents.at(0).toInt(), extents.at(1).toInt(), extents.at(2).toInt(),
                             extents.at(3).toInt());
        QVERIFY2(onScreen.contains(point), qPrintable(QString("%1 at %2,%3 %4x%5, clicked at %6,%7")
                                                          .arg(name)
                                                          .arg(onScreen.x())
                                                          .arg(onScreen.y())
                                                          .arg(onScreen.width())
                                                          .arg(onScreen.height())
                                                          .arg(point.x())
                                                          .arg(point.y())));
        const QJsonObject hit = ask(QString("hit %1 %2").arg(point.x()).arg(point.y())).toObject();
        QCOMPARE(hit.value("name").toString(), name);
    }

    // The click at that point is the button's: the download starts, the package fails its check.
    QVERIFY(m_display.clickUntilGone(run.processId(), window, 670, 430, updateAt.x() - window.x,
                                     updateAt.y() - window.y));
    QVERIFY2(run.waitForLog("[in]:MainWindow::onShowReDownloadBox------1", 30000),
             qPrintable(run.log().right(2000)));
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 10000),
             qPrintable(run.log().right(2000)));
    events = settledEvents();
    QCOMPARE(lastFocusName(events, "focus"), QString("Try Again (push button)"));
    QCOMPARE(lastFocusName(events, "focused"), QString("Try Again (push button)"));
    const QJsonArray failed = ask("windows").toArray();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).toObject().value("role").toString(), QString("alert"));
    QCOMPARE(failed.at(0).toObject().value("name").toString(), QString("Download failed!"));
    checkTree();

    // Tab to "Quit", heard as it is reached; Space ends the run.
    QVERIFY(m_display.pressKeys({"Tab"}));
    events = settledEvents();
    QCOMPARE(lastFocusName(events, "focus"), QString("Quit (push button)"));
    QVERIFY(m_display.pressKeys({"space"}));
    QVERIFY(run.waitForExit(20000));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(server.stop());
}

// The check the user asked for, on a server that never answers: the busy box says it is busy and
// is heard from "Cancel"; at the check's limit the failure box comes, an alert heard from "OK".
void TestWorkflowScreenReader::busyBoxThenCheckFailedAlert()
{
    ReferenceServer server;
    QVERIFY(server.start({"--description", writeDescription(QDir::homePath(), offeredUpdate("2.0.4")),
                          "--packages", m_packagesDir}));
    server.queueFault("/update", ServerFault::stallAfter(0));
    TestHost host;
    QVERIFY(host.listen());
    UpdateParameters parameters;
    parameters.serverAddr = server.updateUrl();
    parameters.isCheck = true;
    connect(&host, &TestHost::registered, &host, [&] { host.send(parameters.message()); });
    UpdaterRun run;
    QVERIFY(run.start(host.url(), testOrganization, testApplication));
    QVERIFY(ask(QString("follow %1").arg(run.processId())).toObject().value("following").toBool());

    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 20000),
             qPrintable(run.log().right(2000)));
    QJsonArray events = settledEvents();
    QCOMPARE(lastFocusName(events, "focus"), QString("Cancel (push button)"));
    const QJsonArray busy = ask("windows").toArray();
    QCOMPARE(busy.size(), 1);
    const QJsonObject busyBox = busy.at(0).toObject();
    QCOMPARE(busyBox.value("name").toString(), QString("Checking for updates"));
    QVERIFY2(busyBox.value("states").toArray().contains("busy"),
             qPrintable(QJsonDocument(busyBox).toJson(QJsonDocument::Compact)));
    const QJsonObject spinner = node("role", "animation");
    QCOMPARE(spinner.value("name").toString(), QString("Checking for updates"));
    QVERIFY(spinner.value("states").toArray().contains("busy"));
    checkTree();

    // The check's own ten-second limit ends the wait.
    QVERIFY2(run.waitForLog("[in]:MainWindow::onShowCheckFailedBox------1", 10000 + kTimingSlackMs + 5000),
             qPrintable(run.log().right(2000)));
    QVERIFY2(m_display.waitForFocusedWindow(run.processId(), 530, 210, 10000),
             qPrintable(run.log().right(2000)));
    events = settledEvents();
    QCOMPARE(lastFocusName(events, "focus"), QString("OK (push button)"));
    const QJsonArray failed = ask("windows").toArray();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).toObject().value("role").toString(), QString("alert"));
    QCOMPARE(failed.at(0).toObject().value("name").toString(), QString("Update check failed!"));
    checkTree();
    QVERIFY(m_display.pressKeys({"Return"}));
    QVERIFY(run.waitForExit(10000));
    QCOMPARE(run.exitCode(), 0);
    server.releaseStalls();
    QVERIFY(server.stop());
}

// Without the accessibility stack the test cannot run at all: it says so and ends with 77, which
// CTest reports as skipped.
int main(int argc, char* argv[])
{
    TestEnvironment environment;
    selectDialogRendering();
    QApplication app(argc, argv);
    const QString missing = TestWorkflowScreenReader::missingTools();
    if (!missing.isEmpty()) {
        QTextStream(stdout) << "SKIP: the screen reader's view needs " << missing << '\n';
        return 77;
    }
    prepareLikeTheProgram();
    TestWorkflowScreenReader testCase;
    return QTest::qExec(&testCase, argc, argv);
}

#include "tst_workflow_screenreader.moc"
