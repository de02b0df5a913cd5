#pragma once

#include <QString>

// The phases of one run of the updater, in the order a successful run goes through them. The
// controller holds the current one; each change is written to the log.
enum class RunPhase
{
    Connecting,     // until the host's "setUpdate" arrives
    Checking,       // the update query is under way
    Offering,       // the update dialog, or a pause before quitting on a declined version
    Downloading,    // the progress box, or the retry box after a failure
    Verifying,      // the package's digests are being read
    ReadyToInstall, // the completion box, or nothing when installing at once
    HandingOff,     // the launcher is being started; "closeApp" follows
    Ending          // an outcome has been decided: a closing notice, a pending quit, or the host gone
};

inline QString runPhaseName(RunPhase phase)
{
    switch (phase) {
    case RunPhase::Connecting:
        return "connecting";
    case RunPhase::Checking:
        return "checking";
    case RunPhase::Offering:
        return "offering";
    case RunPhase::Downloading:
        return "downloading";
    case RunPhase::Verifying:
        return "verifying";
    case RunPhase::ReadyToInstall:
        return "ready to install";
    case RunPhase::HandingOff:
        return "handing off";
    case RunPhase::Ending:
        return "ending";
    }
    return QString();
}
