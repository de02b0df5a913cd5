#pragma once

#include "mainwindow.h"

#include <QString>

// Every workflow case runs in the test program's own process, with folders of its own: HOME, the
// XDG folders and TMPDIR point into a fresh temporary folder for the case (settings, logs,
// packages and the launcher's record stay apart from other cases), the captured log starts empty,
// and the controllers the case made are deleted when it ends, with the dialogs they own.
namespace workflowcase {

// Where the controller copies its launcher from: the "InstallerProcess" folder of a stand-in for
// the updater's installation.
enum class LauncherFolder
{
    Recorder, // a launcher that records its arguments (argument_recorder), with a hidden file
              // and a nested folder beside it
    Missing,  // no "InstallerProcess" folder at all
    Real,     // the launcher built beside the tests, which runs the package
    Large,    // the recording launcher beside 2 MiB of runtime files, as large as a real one
};

// From init() and cleanup() of a workflow test.
void begin();
void end();

// The launcher folder for controllers made after this call in the current case.
void useLauncher(LauncherFolder launcher);

// A controller as main() makes one, with the case's launcher folder. It lives until the case ends.
MainWindow* newController(const QString& clientName, const QString& serverUrl, const QString& lang,
                          const MainWindow::Timings& timings = MainWindow::Timings());

} // namespace workflowcase
