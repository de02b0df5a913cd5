#pragma once

#include <QString>

// Each workflow case runs in a process of its own, as the updater does: the controller ends the
// run with QCoreApplication::quit(), keeps process-wide state (the progress and retry boxes, the
// one-shot installation guard) and is never deleted. The test program starts a child copy of
// itself for the current test function and data row; the child builds its own HOME/XDG/TMPDIR,
// runs that one case and reports through its exit code, which the parent turns into the verdict.
namespace ownprocess {

// Where the child copy runs from. The controller copies its launcher from the "InstallerProcess"
// folder beside the program, so the folder is built for the case.
enum class LauncherFolder
{
    Recorder, // a launcher that records its arguments (argument_recorder), with a hidden file
              // and a nested folder beside it
    Missing,  // no "InstallerProcess" folder at all
};

bool isChild();
// Parent side: runs the current case in a child and fails it with the child's output unless the
// child passed.
void runCurrentCase(LauncherFolder launcher);

// Child side: the file that the recording launcher appends its command lines to.
QString recorderOutputPath();

} // namespace ownprocess

// At the top of a test function: in the parent, hand the case to a child and return.
#define RUN_CASE_IN_OWN_PROCESS(launcher)                                                                    \
    do {                                                                                                     \
        if (!ownprocess::isChild()) {                                                                        \
            ownprocess::runCurrentCase(launcher);                                                            \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
