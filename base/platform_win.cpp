#include "platform.h"

// Winsock's header must come before the Windows one, which would bring in the old Winsock.
#include <winsock2.h>

#include <windows.h>

#include <tlhelp32.h>

#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <exception>

namespace platform {

namespace {
CrashReporter g_reporter = nullptr;
volatile LONG g_reported = 0;
std::terminate_handler g_previousTerminate = nullptr;

// One crash gives one record, however many of the handlers below it passes through.
void reportOnce(int code)
{
    if (InterlockedExchange(&g_reported, 1) == 0 && g_reporter)
        g_reporter(code);
}

// The process's unhandled-exception filter: writes the dump and lets Windows go on with its
// default handling, which ends the process.
LONG WINAPI CreateCrashHandler(EXCEPTION_POINTERS* info)
{
    reportOnce(info && info->ExceptionRecord ? static_cast<int>(info->ExceptionRecord->ExceptionCode) : 0);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() raises no structured exception: the runtime raises SIGABRT, with the default action
// restored before this handler runs, and ends the process with exit code 3 once it returns.
void onAbort(int sig)
{
    reportOnce(sig);
}

// An exception that nobody catches ends in std::terminate, which aborts. The record is written
// here already, before the runtime's abort message, which a GUI program shows in a message box.
void onTerminate()
{
    reportOnce(SIGABRT);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

// The longest path Windows handles, in characters, terminator included.
const DWORD kLongestPath = 32768;
const wchar_t kExtendedPrefix[] = L"\\\\?\\";
const wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";

bool fromUtf8(const std::string& utf8, std::wstring* wide)
{
    if (utf8.empty() || utf8.size() >= kLongestPath)
        return false;
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    wide->assign(size_t(n), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &(*wide)[0],
                               n) == n;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// Calls a Windows function that fills a buffer and returns the length written, or the size
// needed when the buffer is too small, or 0 on failure.
template <typename Fill> bool fillString(std::wstring* result, Fill fill)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = fill(&buffer[0], DWORD(buffer.size()));
        if (n == 0)
            return false;
        if (n < buffer.size()) {
            buffer.resize(n);
            *result = buffer;
            return true;
        }
        if (n > kLongestPath)
            return false;
        buffer.assign(n, L'\0');
    }
}

// Makes a path comparable with another naming the same file: absolute, with backslashes, no
// "." or ".." and every 8.3 short name replaced by the long one. The long names are only known
// for a file that exists; any other path stays as the full path gives it.
bool normalisedPath(std::wstring* path)
{
    std::wstring full;
    if (!fillString(&full, [path](wchar_t* buffer, DWORD size) {
            return GetFullPathNameW(path->c_str(), size, buffer, nullptr);
        }))
        return false;
    // Beyond MAX_PATH only the extended form reaches the file system (and Wine takes that form
    // for a network path and leaves it as it is, so it is used only where it is needed).
    std::wstring extended = full;
    if (full.size() >= MAX_PATH && !startsWith(full, kExtendedPrefix))
        extended = startsWith(full, L"\\\\") ? kExtendedUncPrefix + full.substr(2) : kExtendedPrefix + full;
    std::wstring longForm;
    if (fillString(&longForm, [&extended](wchar_t* buffer, DWORD size) {
            return GetLongPathNameW(extended.c_str(), buffer, size);
        }))
        full = longForm;
    if (startsWith(full, kExtendedUncPrefix))
        full = L"\\\\" + full.substr(std::wcslen(kExtendedUncPrefix));
    else if (startsWith(full, kExtendedPrefix))
        full = full.substr(std::wcslen(kExtendedPrefix));
    *path = full;
    return true;
}
} // namespace

ScreenWidths primaryScreenWidths()
{
    // The program declares no DPI awareness, so SM_CXSCREEN is the virtualised width while
    // DESKTOPHORZRES is the physical one.
    ScreenWidths widths;
    widths.logical = GetSystemMetrics(SM_CXSCREEN);
    HDC screen = GetDC(nullptr);
    widths.physical = GetDeviceCaps(screen, DESKTOPHORZRES);
    ReleaseDC(nullptr, screen);
    return widths;
}

void installCrashHandler(CrashReporter reporter)
{
    g_reporter = reporter;
    SetUnhandledExceptionFilter(CreateCrashHandler);
    std::signal(SIGABRT, onAbort);
    g_previousTerminate = std::set_terminate(onTerminate);
}

bool isExecutableRunning(const std::string& exePath)
{
    std::wstring wanted;
    if (!fromUtf8(exePath, &wanted) || !normalisedPath(&wanted))
        return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    std::wstring image;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        image.assign(kLongestPath, L'\0');
        DWORD size = kLongestPath;
        if (QueryFullProcessImageNameW(process, 0, &image[0], &size)) {
            image.resize(size);
            found = normalisedPath(&image) &&
                    CompareStringOrdinal(image.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

void endWithParent()
{
    // Windows has no such request for a single process; the worker also ends when its
    // connection to the updater closes.
}

bool endChildWithThisProcess(std::int64_t processId)
{
    // One job for the whole run, never closed here: the system closes its handle when this
    // process ends, whichever way, and then ends every process in the job. The handle is not
    // inherited, so no child keeps the job open, and a program started detached stays out of it.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created &&
            !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    if (!job || processId <= 0 || processId > MAXDWORD)
        return false;
    HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(processId));
    if (!child)
        return false;
    const bool assigned = AssignProcessToJobObject(job, child) != FALSE;
    CloseHandle(child);
    return assigned;
}

bool setTcpNoDelay(std::intptr_t socket)
{
    const BOOL on = TRUE;
    return setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

} // namespace platform
