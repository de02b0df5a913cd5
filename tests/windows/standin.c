/* A Windows program that stands in for the product's installer package and for the product
 * itself on the Wine road: it appends its own path, then each of its arguments as Windows splits
 * its command line, in UTF-8, to the file that ROAD_MARKER names, so the road can see that the
 * launcher ran it, under which name and with which arguments. It ends with the exit code that
 * ROAD_EXIT_CODE names (0 without it), as a failing installer would. Built with MinGW, linked
 * statically so that it needs nothing beside it. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <shellapi.h>

static int toUtf8(const wchar_t* text, char* out, int size)
{
    return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, NULL, NULL) != 0;
}

int main(void)
{
    const char* marker = getenv("ROAD_MARKER");
    wchar_t self[MAX_PATH];
    char utf8[4 * 32768];
    if (!marker || !GetModuleFileNameW(NULL, self, MAX_PATH) || !toUtf8(self, utf8, sizeof utf8))
        return 2;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 2;
    FILE* file = fopen(marker, "a");
    if (!file)
        return 3;
    fprintf(file, "ran %s\n", utf8);
    for (int i = 1; i < count; ++i) {
        if (!toUtf8(arguments[i], utf8, sizeof utf8))
            return 2;
        fprintf(file, "argument [%s]\n", utf8);
    }
    LocalFree(arguments);
    if (fclose(file) != 0)
        return 4;
    const char* exitCode = getenv("ROAD_EXIT_CODE");
    return exitCode ? atoi(exitCode) : 0;
}
