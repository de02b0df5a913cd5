#!/usr/bin/env bash
# Runs every bench_* program of the build and prints one table of their RESULT lines.
set -uo pipefail
BUILD_DIR=${1:?build directory}
BIN=$BUILD_DIR/bin
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
for b in "$BIN"/bench_*; do
    [[ -x $b ]] || continue
    echo "running $(basename "$b") ..." >&2
    if ! QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QT_QUICK_BACKEND=software "$b" >>"$out"; then
        echo "$(basename "$b") failed" >&2
        status=1
    fi
done
echo
echo "Machine: $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB, $(lscpu | sed -n 's/^Model name: *//p')"
printf '%-58s %16s %16s %9s  %s\n' "figure" "value" "baseline" "ratio" "target"
grep '^RESULT ' "$out" | sed 's/^RESULT //' | while IFS= read -r line; do
    declare -A f=()
    IFS=';' read -ra parts <<<"$line"
    for p in "${parts[@]}"; do f[${p%%=*}]=${p#*=}; done
    printf '%-58s %16s %16s %9s  %s\n' "${f[name]}" "${f[value]} ${f[unit]}" "${f[baseline]}" "${f[ratio]}" "${f[target]}"
done
exit $status
