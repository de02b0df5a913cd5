/*
 * Gives each workflow case, which runs the updater's controller in this process, its own folders
 * and launcher, and cleans up after it. begin() creates a private temporary folder for HOME, the
 * XDG folders and TMPDIR, and saves the old values. newController() creates controllers that copy
 * the launcher chosen with useLauncher() and keeps track of them. end() deletes the controllers
 * and any tips still open, runs the event loop once, and restores the environment. All of this
 * lives in one static CaseState, so each case must call begin() before it creates controllers and
 * end() after it is done.
 */
#include "workflowcase.h"

#include "filetext.h"
#include "logcapture.h"
#include "messagetipbase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Each pair names an environment variable and the subfolder of the case's temporary folder it is
// set to.
const char* const caseVariables[][2] = {
    {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"},  {"XDG_CACHE_HOME", "cache"},
    {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};

struct CaseState
{
    std::unique_ptr<QTemporaryDir> folders;
    QMap<QByteArray, QByteArray> savedEnvironment;
    workflowcase::LauncherFolder launcher = workflowcase::LauncherFolder::Recorder;
    // QPointer makes a controller that a case deleted itself read as null, and deleting null does
    // nothing.
    QList<QPointer<MainWindow>> controllers;
};

CaseState& state()
{
    static CaseState s;
    return s;
}

// A stand-in for the updater's installation folder, made once for the test program: the
// controller copies "InstallerProcess" from it.
QString launcherSource(workflowcase::LauncherFolder launcher)
{
    // This folder is static, so it is shared by every case in the program. The existence checks
    // below mean the files are copied only on the first call.
    static QTemporaryDir stage;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString recorder = stage.path() + "/recorder/InstallerProcess";
    // The recorder folder also holds a hidden file and a file two subfolders deep.
    if (!QFile::exists(recorder + "/InstallationProcess.exe")) {
        QDir().mkpath(recorder + "/nested/deeper");
        QDir().mkpath(stage.path() + "/missing");
        QFile::copy(binDir + "/argument_recorder", recorder + "/InstallationProcess.exe");
        writeFile(recorder + "/.hidden-settings", "hidden");
        writeFile(recorder + "/nested/deeper/notes.txt", "nested");
    }
    const QString large = stage.path() + "/large/InstallerProcess";
    if (!QFile::exists(large + "/InstallationProcess.exe")) {
        QDir().mkpath(large);
        QFile::copy(binDir + "/argument_recorder", large + "/InstallationProcess.exe");
        // A 2 MiB file makes this launcher folder large.
        writeFile(large + "/runtime.dat", QByteArray(2 * 1024 * 1024, 'r'));
    }
    switch (launcher) {
    case workflowcase::LauncherFolder::Real:
        return binDir + "/InstallerProcess";
    case workflowcase::LauncherFolder::Recorder:
        return recorder;
    case workflowcase::LauncherFolder::Large:
        return large;
    // The "missing" folder is created but never contains InstallerProcess.
    case workflowcase::LauncherFolder::Missing:
        break;
    }
    return stage.path() + "/missing/InstallerProcess";
}

} // namespace

namespace workflowcase {

void begin()
{
    CaseState& s = state();
    s.folders = std::make_unique<QTemporaryDir>();
    s.savedEnvironment.clear();
    for (const auto& variable : caseVariables) {
        const QString path = s.folders->path() + "/" + variable[1];
        QDir().mkpath(path);
        // Only the owner can read, write and enter these folders.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        s.savedEnvironment.insert(variable[0], qgetenv(variable[0]));
        qputenv(variable[0], path.toLocal8Bit());
    }
    // QSettings reads XDG_CONFIG_HOME once per process; the case's own folder is given here.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s.folders->path() + "/config");
    // Each case starts with the recorder launcher unless it calls useLauncher().
    s.launcher = LauncherFolder::Recorder;
    LogCapture::clear();
}

void end()
{
    CaseState& s = state();
    for (const QPointer<MainWindow>& controller : s.controllers)
        delete controller.data();
    s.controllers.clear();
    // Dialogs a case left open that no controller owned go too.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (qobject_cast<MessageTipBase*>(widget))
            widget->deleteLater();
    }
    // One short turn of the application's loop: deferred deletions are done, and an exit asked for
    // while no loop ran does not end the next case's loops at once.
    QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    // The environment is restored only after the loop has run, so deferred deletions still see the
    // case's folders.
    for (auto it = s.savedEnvironment.cbegin(); it != s.savedEnvironment.cend(); ++it)
        qputenv(it.key(), it.value());
    // Deleting the temporary folder removes every file the case wrote.
    s.folders.reset();
}

void useLauncher(LauncherFolder launcher)
{
    state().launcher = launcher;
}

MainWindow* newController(const QString& clientName, const QString& serverUrl, const QString& lang,
                          const MainWindow::Timings& timings)
{
    auto* controller = new MainWindow(clientName, serverUrl, lang, timings);
    // The launcher folder is fixed when the controller is created. A later useLauncher() call does
    // not change it.
    controller->setLauncherSource(launcherSource(state().launcher));
    state().controllers << controller;
    return controller;
}

} // namespace workflowcase
