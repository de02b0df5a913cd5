/* Lists the visible top-level windows of the running Update.exe, one line each: "<x> <y> <width>
 * <height> <1 when it is the foreground window, else 0> <title in UTF-8>". Inside Wine's own
 * desktop the dialogs are no X windows of their own, so the road asks Windows, as a test tool on
 * Windows would. Built with MinGW, linked statically so that it needs nothing beside it. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static int isUpdater(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return 0;
    wchar_t image[32768];
    DWORD size = 32768;
    int found = 0;
    if (QueryFullProcessImageNameW(process, 0, image, &size)) {
        const wchar_t* name = wcsrchr(image, L'\\');
        found = _wcsicmp(name ? name + 1 : image, L"Update.exe") == 0;
    }
    CloseHandle(process);
    return found;
}

static BOOL CALLBACK listWindow(HWND window, LPARAM foreground)
{
    RECT rect;
    if (!IsWindowVisible(window) || !isUpdater(window) || !GetWindowRect(window, &rect))
        return TRUE;
    wchar_t title[512] = L"";
    GetWindowTextW(window, title, 512);
    char utf8[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%ld %ld %ld %ld %d %s\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
           (HWND)foreground == window, utf8);
    return TRUE;
}

int main(void)
{
    EnumWindows(listWindow, (LPARAM)GetForegroundWindow());
    return fflush(stdout) == 0 ? 0 : 1;
}
