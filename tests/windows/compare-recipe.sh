#!/usr/bin/env bash
# compare-recipe.sh <shared windows-qt folder> <tools/windows>
# Fails when the project's recipe would configure or build the 64-bit Windows Qt otherwise than
# the shared one: its steps from "step openssl" on, with the recipe's 64-bit settings (its "64)"
# line: OpenSSL's target, the GCC runtime, the archive's names) put in place of their names, and
# its tablet headers must be the same. Skipped (77) where no shared folder stands beside the
# checkout.
set -euo pipefail
shared=$1 ours=$2
[[ -f $shared/build.sh ]] || { echo "SKIP: no $shared/build.sh"; exit 77; }
steps() { sed -n '/^step openssl/,$p' "$1"; }
settings=$(sed -n 's/^ *64) *\(.*\) *;;$/\1/p' "$ours/build-qt.sh")
[[ -n $settings ]] || { echo "compare-recipe.sh: no 64-bit settings line in $ours/build-qt.sh" >&2; exit 1; }
# Each NAME=VALUE of the line becomes a substitution of $NAME and ${NAME} by VALUE, but for names
# that the shared steps use as well (the compiler prefix CROSS): those stay names in both, and the
# shared recipe must set them to the same value.
substitutions=()
for setting in $settings; do
    name=${setting%%=*} value=${setting#*=}
    if steps "$shared/build.sh" | grep -qE "\\\$\{?$name\b"; then
        grep -qxF "$setting" "$shared/build.sh" || { echo "the shared recipe does not set $setting" >&2; exit 1; }
        continue
    fi
    substitutions+=(-e "s|\\\$$name\\b|$value|g" -e "s|\\\${$name}|$value|g")
done
diff -u <(steps "$shared/build.sh") <(steps "$ours/build-qt.sh" | sed "${substitutions[@]}")
diff -ru -x .clang-format "$shared/wintab" "$ours/wintab"
