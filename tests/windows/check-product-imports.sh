#!/usr/bin/env bash
# check-product-imports.sh SOURCE WIDTH PRODUCT WORK
# The Windows product folder of one width, checked import by import (check-imports.sh), and the
# check itself shown to catch what it is there for, on copies in WORK: a DLL missing from the
# updater's folder, one missing from the launcher's folder though the updater's has it, and a DLL
# of the other width.
# 64-bit: PRODUCT is the folder ./dev.sh windows lays out; skipped (77) without it.
# 32-bit: these machines run no 32-bit code, so the folder is built and checked, never run. The
# check lays it out itself with ./dev.sh windows --32 whenever a 32-bit Windows Qt is at hand
# (the shared archive, UPDATER_WINDOWS_QT32, or one the recipe finished in build-windows-qt32/),
# and is skipped (77) otherwise: building that Qt takes hours, and the check never starts it.
set -euo pipefail
SOURCE=$(cd "$1" && pwd)
WIDTH=$2
PRODUCT=$3
WORK=$4
HERE=$(cd "$(dirname "$0")" && pwd)
SYSTEM=$SOURCE/cmake/windows-system-dlls.txt
command -v objdump >/dev/null || { echo "SKIP: objdump (binutils) is not installed"; exit 77; }

if [[ $WIDTH == 32 ]]; then
    if [[ ! -f $SOURCE/../shared/windows-qt/qt5.15.8-win32-mingw-posix.tar.xz && -z ${UPDATER_WINDOWS_QT32:-} &&
        ! -f $SOURCE/build-windows-qt32/qt5-win32/bin/Qt5QuickControls2.dll ]]; then
        echo "SKIP: no 32-bit Windows Qt (tools/windows/build-qt.sh --32 builds one, in about two hours)"
        exit 77
    fi
    "$SOURCE/dev.sh" windows --32
fi
[[ -f $PRODUCT/Update.exe ]] || { echo "SKIP: no Windows product folder at $PRODUCT (./dev.sh windows makes it)"; exit 77; }

status=0
echo "== the product folder"
"$HERE/check-imports.sh" "$PRODUCT" "$WIDTH" "$SYSTEM" || status=1

# Each fault on a fresh copy of the folder; the check must fail and name the file.
expect_fault() {
    local what=$1 needle=$2
    local output
    echo "== $what"
    if output=$("$HERE/check-imports.sh" "$WORK/copy" "$WIDTH" "$SYSTEM"); then
        echo "$output"
        echo "FAIL: the check passed a folder where $what"
        status=1
    elif ! grep -qF "$needle" <<<"$output"; then
        echo "$output"
        echo "FAIL: the check failed, but named no '$needle'"
        status=1
    else
        grep -F "$needle" <<<"$output" | head -3
    fi
}
fresh_copy() {
    rm -rf "$WORK/copy"
    mkdir -p "$WORK"
    cp -a "$PRODUCT" "$WORK/copy"
}

# Qt5QmlModels.dll is imported by Qt5Quick.dll alone, never by a program: a rule that followed
# the programs' own imports and not their DLLs' would leave it out.
fresh_copy
rm "$WORK/copy/Qt5QmlModels.dll"
expect_fault "Qt5QmlModels.dll is missing" "Qt5Quick.dll imports Qt5QmlModels.dll"

fresh_copy
rm "$WORK/copy/InstallerProcess/Qt5Core.dll"
expect_fault "the launcher's folder lacks Qt5Core.dll" "InstallerProcess/InstallationProcess.exe imports Qt5Core.dll"

# A DLL of the right name but of the other width, as MinGW's other compiler ships it.
fresh_copy
if [[ $WIDTH == 64 ]]; then
    other=pei-i386 otherCompiler=i686-w64-mingw32-gcc-posix
else
    other=pei-x86-64 otherCompiler=x86_64-w64-mingw32-gcc-posix
fi
cp "$($otherCompiler -print-file-name=libwinpthread-1.dll)" "$WORK/copy/libwinpthread-1.dll"
expect_fault "libwinpthread-1.dll is of the other width" "libwinpthread-1.dll: $other"

rm -rf "$WORK/copy"
exit $status
