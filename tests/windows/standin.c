/* A Windows program that stands in for the product's installer package and for the product
 * itself on the Wine road: it appends its own path, in UTF-8, to the file that ROAD_MARKER
 * names, so the road can see that the launcher ran it and under which name. Built with MinGW,
 * linked statically so that it needs nothing beside it. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(void)
{
    const char* marker = getenv("ROAD_MARKER");
    wchar_t self[MAX_PATH];
    char utf8[4 * MAX_PATH];
    if (!marker || !GetModuleFileNameW(NULL, self, MAX_PATH) ||
        !WideCharToMultiByte(CP_UTF8, 0, self, -1, utf8, sizeof utf8, NULL, NULL))
        return 2;
    FILE* file = fopen(marker, "a");
    if (!file)
        return 3;
    fprintf(file, "ran %s\n", utf8);
    return fclose(file) == 0 ? 0 : 4;
}
