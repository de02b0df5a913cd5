#!/usr/bin/env bash
# check-imports.sh FOLDER WIDTH SYSTEM_DLLS
# Checks a Windows product folder as the Windows loader would meet it: every import of every
# program and DLL in it (objdump -p, "DLL Name") must be a DLL of the program's own folder or one
# of Windows' own (the list file SYSTEM_DLLS), and every file must be of the width WIDTH (32 or
# 64): a 64-bit DLL of the right name does not load into a 32-bit program. The program folder of a
# file is the nearest folder up from it that holds a program (.exe): Windows seeks a plugin's
# imports in the folder of the program that loads it, and the launcher's folder, copied out and
# run alone, has to carry its own. Prints each missing import; exits 1 when there is one.
set -euo pipefail
folder=$(cd "$1" && pwd)
width=$2
systemList=$3
case $width in
    32) format=pei-i386 ;;
    64) format=pei-x86-64 ;;
    *)
        echo "check-imports.sh: width $width is neither 32 nor 64" >&2
        exit 2
        ;;
esac
# The host's objdump reads both widths of Windows files.
command -v objdump >/dev/null || { echo "check-imports.sh: objdump (binutils) is not installed" >&2; exit 2; }

declare -A system=()
while read -r name; do
    [[ -z $name || $name == \#* ]] && continue
    system[${name,,}]=1
done <"$systemList"

# The program folder of a file: the nearest folder, its own or above, up to FOLDER, with an .exe.
program_folder() {
    local dir
    dir=$(dirname "$1")
    while [[ $dir != "$folder" ]]; do
        compgen -G "$dir/*.exe" >/dev/null && break
        dir=$(dirname "$dir")
    done
    echo "$dir"
}

# DLL names in a folder, in lower case: Windows matches them without regard to case.
declare -A present=()
has_dll() {
    local dir=$1 name=$2
    if [[ -z ${present[$dir]+set} ]]; then
        present[$dir]=" $(find "$dir" -maxdepth 1 -type f -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z' | tr '\n' ' ')"
    fi
    [[ ${present[$dir]} == *" $name "* ]]
}

files=0 imports=0 faults=0
while IFS= read -r -d '' file; do
    files=$((files + 1))
    relative=${file#"$folder"/}
    dump=$(objdump -p "$file")
    actual=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$dump" | head -1)
    if [[ $actual != "$format" ]]; then
        echo "$relative: $actual, not $format"
        faults=$((faults + 1))
    fi
    home=$(program_folder "$file")
    while read -r name; do
        imports=$((imports + 1))
        lower=${name,,}
        [[ -n ${system[$lower]+set} ]] && continue
        has_dll "$home" "$lower" && continue
        where=${home#"$folder"}
        where=${where#/}
        echo "$relative imports $name, which is neither in ${where:-.}/ nor one of Windows' own DLLs"
        faults=$((faults + 1))
    done < <(sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' <<<"$dump")
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)

echo "check-imports.sh: $files files, $imports imports, $faults faults in $folder"
((files > 0)) || { echo "check-imports.sh: no program or DLL in $folder"; exit 1; }
((faults == 0))
