#pragma once

#include <optional>

#include "mainwindow.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// Shared pieces of the workflow cases: the program's start-up steps that the dialogs need, the
// run of the event loop until the controller quits, and the messages and files of a run.

const char* const testOrganization = "Lumora Tests";
const char* const testApplication = "Updater Workflow";

// What main() sets up before it creates the controller: names, scene graph, font, widget style,
// the QML types and resources of the dialogs.
void prepareLikeTheProgram();

// Exit code of runUntilQuit when the limit passed without a quit.
constexpr int noQuitWithinLimit = 77;

// Runs the application's event loop, as main() does, until something quits it. Returns the exit
// code: 0 for QCoreApplication::quit(), noQuitWithinLimit when limitMs passed first.
int runUntilQuit(int limitMs);

// Runs `action` once, from the event loop, as soon as `condition` holds.
void whenever(std::function<bool()> condition, std::function<void()> action);

// Delays short enough for a test, each different so that a quit tells which one ran.
MainWindow::Timings shortTimings();

// The host's "setUpdate" message.
struct UpdateParameters
{
    QString serverAddr;
    QString version = "1.2.3.4";
    bool isCheck = false;
    bool isMandatoryCheck = false;
    bool isDirectInstallation = false;
    QString exePath = "/opt/lumora/Lumora.exe";
    QString copyInstallPath;
    std::optional<int> installTimeout; // left out of the message when not set
    std::optional<QString> publicKey;  // left out of the message when not set

    QVariantMap message() const;
};

// A style map with colour, radius and switch keys, as a host sends it.
QVariantMap sampleStyleMap();

// Writes the update server's description file. Values may use "{{server}}" and "{{md5:NAME}}".
QString writeDescription(const QString& dir, const QVariantMap& description);
// An update description offering `version` of package `packageName` from the server's folder.
QVariantMap offeredUpdate(const QString& version, const QString& packageName = "setup.exe");
// A package of `size` bytes that no two runs share.
bool writePackage(const QString& path, qint64 size);

// An offer that appears without the user asking (a silent check's) ignores Enter, Return and
// Space for its first moments. Keeps the event loop running until that time has passed since
// `seen`, started when the test saw the offer take the keyboard (which is after it appeared).
bool waitOutUnaskedKeyGuard(const QElapsedTimer& seen);

// The "outcome" of the host's "updateOutcome" report, or an empty text when there was none.
QString reportedOutcome(const QList<QVariantMap>& messages);

// The outcome in the record the real launcher leaves in the private folder once it has run the
// package, taken as the next updater would take it (so that a later run of the same case starts
// without one), or an empty text when none appeared within `timeoutMs` or it is malformed.
QString takeLauncherOutcome(int timeoutMs);

// The command lines the recording launcher was started with, one list per start.
QList<QStringList> recordedLaunches();
