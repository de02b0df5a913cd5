#include "platform.h"

// Winsock's header must come before the Windows one, which would bring in the old Winsock.
#include <winsock2.h>

#include <windows.h>

#include <tlhelp32.h>

namespace platform {

namespace {
CrashReporter g_reporter = nullptr;

// The process's unhandled-exception filter: writes the dump and lets Windows go on with its
// default handling, which ends the process.
LONG WINAPI CreateCrashHandler(EXCEPTION_POINTERS* info)
{
    if (g_reporter)
        g_reporter(info && info->ExceptionRecord ? static_cast<int>(info->ExceptionRecord->ExceptionCode)
                                                 : 0);
    return EXCEPTION_CONTINUE_SEARCH;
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
}

bool isExecutableRunning(const std::string& exePath)
{
    if (exePath.empty())
        return false;
    char wanted[MAX_PATH];
    if (!GetFullPathNameA(exePath.c_str(), MAX_PATH, wanted, nullptr))
        return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        char image[MAX_PATH];
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameA(process, 0, image, &size) && lstrcmpiA(image, wanted) == 0)
            found = true;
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

int capTcpReceiveBuffers(int bytes)
{
    // Winsock sockets are not in a descriptor table that can be walked; the system's own
    // receive window tuning stays in charge there.
    (void)bytes;
    return 0;
}

bool setTcpNoDelay(std::intptr_t socket)
{
    const BOOL on = TRUE;
    return setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

} // namespace platform
