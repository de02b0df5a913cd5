#pragma once

#include "platform.h"

#include <QString>

// A launcher's run folder ("InstallerProcess-XXXXXX") is in use while some process holds its
// mark, a file inside it: the updater from the moment it makes the folder until it ends, the
// launcher from its start until it ends. A folder whose mark nobody holds is left over from a run
// that is over, whatever its age, and may go. (On Windows a running program cannot remove its own
// folder, so the launcher cannot clear up after itself; the next updater does.)
class RunFolderUse
{
public:
    static constexpr const char* markName = "InstallationProcess.inuse";

    RunFolderUse() = default;
    RunFolderUse(const RunFolderUse&) = delete;
    RunFolderUse& operator=(const RunFolderUse&) = delete;
    ~RunFolderUse();

    // Holds the mark of `folder` until release() or the end of this process. False, with
    // `error` saying why, when it cannot.
    bool hold(const QString& folder, QString* error);
    void release();

    // Whether some process holds the mark of `folder`. A mark whose state cannot be told counts
    // as held: a folder is never removed on a guess.
    static bool inUse(const QString& folder);

    // Whether `name` is the name of a run folder: "InstallerProcess-" and six letters or digits.
    static bool isRunFolderName(const QString& name);

private:
    platform::FileHandle m_mark = platform::kNoFile;
};
