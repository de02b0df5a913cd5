/* An installer stand-in for the platform driver, built with the manifest of an installer that
 * requires administrator rights. "exit N" ends with exit code N; "args FILE ..." writes each
 * argument after FILE, as Windows splits the command line (CommandLineToArgvW), in UTF-8 and
 * followed by a NUL, to FILE, so the driver can compare them byte for byte. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>
/* After windows.h, which it needs. */
#include <shellapi.h>

int main(void)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2)
        return 100;
    if (wcscmp(arguments[1], L"exit") == 0 && count == 3)
        return _wtoi(arguments[2]);
    if (wcscmp(arguments[1], L"args") != 0 || count < 3)
        return 101;
    FILE* file = _wfopen(arguments[2], L"wb");
    if (!file)
        return 102;
    static char utf8[4 * 32768];
    for (int i = 3; i < count; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, utf8, sizeof utf8, NULL, NULL);
        if (n <= 0 || fwrite(utf8, 1, (size_t)n, file) != (size_t)n)
            return 103;
    }
    LocalFree(arguments);
    return fclose(file) == 0 ? 0 : 104;
}
