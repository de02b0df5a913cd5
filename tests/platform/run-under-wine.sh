#!/usr/bin/env bash
# Builds the platform layer's test driver for 64-bit Windows with MinGW and runs it under Wine in
# a private prefix, headless. Exits with the driver's result, or with 77 (a skip for CTest) when
# Wine or the 64-bit MinGW compilers are not installed.
#   run-under-wine.sh <source root> <build folder>
set -euo pipefail
SOURCE=$(cd "$1" && pwd)
mkdir -p "$2/wine"
WORK=$(cd "$2/wine" && pwd)
CXX=x86_64-w64-mingw32-g++

for tool in wine "$CXX" x86_64-w64-mingw32-gcc x86_64-w64-mingw32-windres; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed; ./dev.sh wine installs it"
        exit 77
    fi
done

# Linked statically so that the prefix needs no MinGW runtime libraries. The second build is a
# GUI program with the application manifest of the product's programs.
FLAGS=(-std=c++17 -O1 -g -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror -static -I"$SOURCE/base")
SOURCES=("$SOURCE/tests/platform/platform_driver.cpp" "$SOURCE/base/platform_win.cpp"
    "$SOURCE/base/windowscommandline.cpp")
LIBS=(-lws2_32 -lgdi32 -ladvapi32 -lshell32)
"$CXX" "${FLAGS[@]}" "${SOURCES[@]}" -o "$WORK/platform_driver.exe" "${LIBS[@]}"
printf '#include <windows.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST "%s"\n' \
    "$SOURCE/resources/windows/program.manifest" >"$WORK/program_form.rc"
x86_64-w64-mingw32-windres -i "$WORK/program_form.rc" -o "$WORK/program_form_rc.o"
"$CXX" "${FLAGS[@]}" -mwindows "${SOURCES[@]}" "$WORK/program_form_rc.o" \
    -o "$WORK/platform_driver_gui.exe" "${LIBS[@]}"
# The installer stand-in whose manifest requires administrator rights, beside the driver, which
# starts it through the shell.
printf '#include <windows.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST "%s"\n' \
    "$SOURCE/tests/platform/require-administrator.manifest" >"$WORK/installer_standin.rc"
x86_64-w64-mingw32-windres -i "$WORK/installer_standin.rc" -o "$WORK/installer_standin_rc.o"
x86_64-w64-mingw32-gcc -O1 -Wall -Wextra -Werror -static "$SOURCE/tests/platform/installer_standin.c" \
    "$WORK/installer_standin_rc.o" -o "$WORK/installer_standin.exe" -lshell32

export WINEPREFIX=$WORK/prefix
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask for a download.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Headless whatever the caller's session offers: nothing the driver checks needs a display.
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "making the Wine prefix $WINEPREFIX (the first time takes a while)"
    wineboot --init >/dev/null 2>&1
    # A crash that no handler takes starts the system's debugger; Wine's writes a long report
    # and takes seconds per crash. A debugger that ends at once lets the crashing checks end as
    # fast as on Windows.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
        /d 'cmd.exe /c exit' /f >/dev/null 2>&1
    wineserver --wait
fi

status=0
wine "$WORK/platform_driver.exe" "$@" || status=$?
wineserver --wait
exit $status
