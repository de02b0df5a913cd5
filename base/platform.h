#pragma once

// The few calls that differ between Windows and the other systems. Plain C++ with no Qt, so
// the Windows file builds with nothing but the Win32 headers.
#include <cstdint>
#include <string>
#include <vector>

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

// Makes `path` a folder of the current user alone and checks it, before each use of what it
// holds: created with mode 0700 when missing (on Windows with an access list for the user
// alone, taken by the files made in it), never a symbolic link. A folder of the user's own whose
// mode or access list lets others in is closed again; a file or a link of the user's own in its
// place is replaced by the folder. Returns why the folder cannot be used (another user owns it,
// it cannot be made), or an empty text when it can. Its parent must exist.
std::string makePrivateFolder(const std::string& path);

// Makes the folder `base` + "/" + `own` ready to hold what this program will run or trust, and
// checks the whole way to it: every existing folder of `base` (and of the links on its way) must
// belong to the user or to the system's administrator and be closed to others' writing (a shared
// folder with the sticky bit, like /tmp, is fine: there nobody may rename what is not his), or
// someone else could put his own folder in place of ours between a check and a use. Missing
// folders are made with mode 0700. The folders of `own` ("Update/private") are this program's:
// one that is not the user's own, a link, or a file in their place is moved aside (renamed, or a
// link removed) where its parent is the user's own, and one of the user's own that others may
// write is closed again. Returns why the folder cannot be used, or an empty text when it can;
// `where` then names the folder at fault when another user owns it or can change it, and stays
// empty when the system refused (a disk that is read-only or full, a name too long). `movedAside` receives,
// one per line, what was moved. On Windows the user's profile is closed to other users by its access list;
// there the missing folders are made and the last one is made private as makePrivateFolder does.
std::string makeTrustedFolder(const std::string& base, const std::string& own, std::string* where,
                              std::string* movedAside);

// Opens the log file at `path` for appending, creating it (mode 0600) when missing, never through
// a symbolic link and never anything but a regular file of the user's own with one name: a FIFO,
// or a link to another of the user's files, placed at the coming log name would otherwise let
// someone read the log, or have the log written into that file. -1 with `refusal` saying why.
int openLogFile(const std::string& path, std::string* refusal);

// Why the file at `path` must not be trusted, or an empty text when it may: it is not a regular
// file (a link, a folder), the current user does not own it, or others can write it.
std::string untrustedFileReason(const std::string& path);
// The same for a folder: a link, not a folder, not the user's own, or open to others' writing.
std::string untrustedFolderReason(const std::string& path);

// Renames the file `from` to `to` in one step that no other process can come between, and only
// when nothing stands at `to`: nothing is ever replaced. 1 when it was renamed, 0 when `to` was
// taken, -1 on any other failure, with `error` saying why.
int renameIfFree(const std::string& from, const std::string& to, std::string* error);

// The file name of the executable of the running process `processId` ("Update"), or an empty
// text when no process runs under that id or its executable cannot be told.
std::string runningProcessName(std::int64_t processId);

// A file opened to be checked and then started, so that what is checked is what runs.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens the file at `path` for reading, never through a symbolic link: on Windows with sharing
// that denies writing and deleting for as long as it stays open; elsewhere left open across exec
// so that the program is started from this very descriptor. Refuses, with `refusal` saying why,
// a file that is not a regular file, that the current user does not own, or that others can
// write. Gives the owner the right to execute it where the system keeps such a right: a download
// arrives without it.
FileHandle openFileToRun(const std::string& path, std::string* refusal);
// Reads up to `size` bytes: the count read, 0 at the end, -1 on an error.
std::int64_t readOpenFile(FileHandle file, char* buffer, std::int64_t size);
// The path through which the system starts this very open file: "/proc/self/fd/N" on Linux (a
// "#!" script's interpreter reads the same descriptor); the path itself on Windows, where the open
// handle keeps anyone from changing the file.
std::string pathToStartOpenFile(FileHandle file, const std::string& path);
void closeOpenFile(FileHandle file);

// A folder's mark of use: a file inside it that every process using the folder holds open for as
// long as it does, and that nobody can take alone while one of them does. Whoever finds a mark
// nobody holds (or no mark at all) knows the folder is left over, however recent it is.
// Opens the mark at `path`, creating it when missing, and holds it (alongside other holders)
// until closeOpenFile; never through a symbolic link. kNoFile, with `error` saying why, when it
// cannot be held.
FileHandle holdUseMark(const std::string& path, std::string* error);
// 1 when some process holds the mark at `path`, 0 when nobody does or there is no mark, -1 with
// `error` saying why when that cannot be told.
int useMarkState(const std::string& path, std::string* error);

#ifdef _WIN32
// A program started through the shell's execution of a file, as Explorer starts it.
struct ShellStart
{
    std::intptr_t process = 0;     // the process handle once started; waitForProgram closes it
    std::uint32_t systemError = 0; // the system's code when it was not started
    std::string systemText;        // the system's own text for that code, in UTF-8
};

// Starts the program at `path` with ShellExecuteExW and no verb, so that the program's own
// manifest decides how it runs: one that asks for administrator rights gets the system's
// consent prompt, which CreateProcess cannot give (it fails with ERROR_ELEVATION_REQUIRED).
// `arguments` go into one parameter string quoted for CommandLineToArgvW (windowsCommandLine),
// so that the program gets each back as it was; no shell reads them. Returns when the program
// runs or the start failed: false with `start` naming the system's code and text.
bool startThroughShell(const std::string& path, const std::vector<std::string>& arguments,
                       const std::string& workingFolder, ShellStart* start);
// Waits for a program that startThroughShell started to end, lets its handle go and returns its
// exit code.
std::uint32_t waitForProgram(std::intptr_t process);
#endif

} // namespace platform
