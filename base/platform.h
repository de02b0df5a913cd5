#pragma once

// The few calls that differ between Windows and the other systems. Plain C++ with no Qt, so
// the Windows file builds with nothing but the Win32 headers.
#include <cstdint>
#include <string>

namespace platform {

struct ScreenWidths
{
    int logical = 0;  // width the program sees (scaled when the system virtualises DPI)
    int physical = 0; // width of the screen in device pixels
};

// Widths of the primary screen, read before any application object exists.
ScreenWidths primaryScreenWidths();

// Qt's high-DPI scaling is switched on when the system does not scale the program (both widths
// equal) or when the scaled width is still at least 1500 pixels.
inline bool useHighDpiScaling(int logicalWidth, int physicalWidth)
{
    return logicalWidth == physicalWidth || logicalWidth >= 1500;
}

// Called once on a crash with the signal number (POSIX) or exception code (Windows, where
// abort() and an exception that nobody catches give SIGABRT); after it returns the process ends
// as it would have without the handler.
using CrashReporter = void (*)(int);
void installCrashHandler(CrashReporter reporter);

// Whether a process whose executable is the file at exePath is running.
bool isExecutableRunning(const std::string& exePath);

// Asks the system to end this process when its parent ends, where the system offers that.
void endWithParent();

// Has the system end the child process `processId`, which this process has just started, when
// this process ends, however it ends. False where that is not done: on Windows when the system
// refuses; on the other systems always, since there the child asks for it itself
// (endWithParent).
bool endChildWithThisProcess(std::int64_t processId);

// Sends each write of a TCP socket at once instead of holding a small one back until the peer
// has acknowledged the previous one (the peer may wait tens of milliseconds before it does).
// Connections accepted on a listening socket take the setting over. False when the system
// refuses it.
bool setTcpNoDelay(std::intptr_t socket);

} // namespace platform
