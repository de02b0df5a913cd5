#!/usr/bin/env bash
# sign-files.sh DESCRIPTION FILE...
# Authenticode-signs Windows programs and DLLs in place with osslsigncode (SHA-256), with the
# certificate and key of the PKCS#12 file that UPDATER_SIGN_PKCS12 names. Its password comes from
# the file UPDATER_SIGN_PASSWORD_FILE or the variable UPDATER_SIGN_PASSWORD and reaches osslsigncode
# in a file (-readpass), never on a command line, which process lists and build logs show.
# UPDATER_SIGN_TIMESTAMP, when set, is the address of an RFC 3161 time-stamp server: a stamped
# signature stays valid after the certificate expires. DESCRIPTION is the name Windows shows for
# a signed program, in the elevation prompt among others.
set -euo pipefail
description=$1
shift
p12=${UPDATER_SIGN_PKCS12:?names no PKCS#12 file}
[[ -f $p12 ]] || { echo "sign-files.sh: no PKCS#12 file at $p12" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "sign-files.sh: osslsigncode is not installed" >&2; exit 1; }

# mktemp makes the folder the user's own (0700): nobody else reads the password file in it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password=()
if [[ -n ${UPDATER_SIGN_PASSWORD_FILE:-} ]]; then
    password=(-readpass "$UPDATER_SIGN_PASSWORD_FILE")
elif [[ -n ${UPDATER_SIGN_PASSWORD+set} ]]; then
    printf '%s' "$UPDATER_SIGN_PASSWORD" >"$work/password"
    password=(-readpass "$work/password")
fi
timestamp=()
[[ -n ${UPDATER_SIGN_TIMESTAMP:-} ]] && timestamp=(-ts "$UPDATER_SIGN_TIMESTAMP")

for file in "$@"; do
    if ! osslsigncode sign -pkcs12 "$p12" "${password[@]}" -h sha256 -n "$description" "${timestamp[@]}" \
        -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        echo "sign-files.sh: could not sign $file" >&2
        exit 1
    fi
    # Written over, not moved: the file keeps its own mode and owner.
    cat "$work/signed" >"$file"
    rm -f "$work/signed"
    echo "signed $file"
done
