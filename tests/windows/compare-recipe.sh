#!/usr/bin/env bash
# compare-recipe.sh <shared windows-qt folder> <tools/windows>
# Fails when the project's recipe would configure or build the Windows Qt otherwise than the
# shared one: its steps from "step openssl" on and its tablet headers must be the same. Skipped
# (77) where no shared folder stands beside the checkout.
set -euo pipefail
shared=$1 ours=$2
[[ -f $shared/build.sh ]] || { echo "SKIP: no $shared/build.sh"; exit 77; }
steps() { sed -n '/^step openssl/,$p' "$1"; }
diff -u <(steps "$shared/build.sh") <(steps "$ours/build-qt.sh")
diff -ru -x .clang-format "$shared/wintab" "$ours/wintab"
