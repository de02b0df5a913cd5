#!/usr/bin/env bash
# check-identity.sh SOURCE PRODUCT_BUILD WORK
# The Windows product as an administrator meets it: who made it and whether that is proven.
# - Each of our programs names the company, the product and the copyright the product build was
#   configured with, in its version resource, and its manifest declares asInvoker, Common
#   Controls 6, Windows 7 to 11 and no DPI awareness.
# - Laid out (cmake --install of PRODUCT_BUILD, the install ./dev.sh windows runs) with a
#   throw-away certificate made here, each of our programs carries a signature that osslsigncode
#   verifies against that authority (trusted for the verification alone, with -CAfile), and not
#   against another one; a signed program changed afterwards fails; Qt's, OpenSSL's and MinGW's
#   DLLs stay unsigned.
# - Laid out without a certificate, the programs are unsigned and the install says so.
# Skipped (77) without the product build (./dev.sh windows makes it), osslsigncode or openssl.
set -euo pipefail
SOURCE=$(cd "$1" && pwd)
BUILD=$2
WORK=$3
HERE=$(cd "$(dirname "$0")" && pwd)
[[ -f $BUILD/cmake_install.cmake ]] || { echo "SKIP: no Windows product build at $BUILD (./dev.sh windows makes it)"; exit 77; }
for tool in osslsigncode openssl python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (./dev.sh windows installs it)"; exit 77; }
done
rm -rf "$WORK"
mkdir -p "$WORK"
OURS=(Update.exe DownLoadProcess.exe InstallerProcess/InstallationProcess.exe)
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }

echo "== unsigned install"
if ! cmake --install "$BUILD" --prefix "$WORK/unsigned" >/dev/null 2>"$WORK/unsigned.log"; then
    cat "$WORK/unsigned.log"
    fail "the install without a certificate failed"
fi
grep -q "left unsigned" "$WORK/unsigned.log" || fail "the install without a certificate did not say the programs are unsigned"
for file in "${OURS[@]}"; do
    osslsigncode extract-signature -in "$WORK/unsigned/$file" -out "$WORK/none.p7" >/dev/null 2>&1 &&
        fail "$file is signed though no certificate was given"
done

echo "== version resource and manifest"
for file in "${OURS[@]}"; do
    for key in UPDATER_COMPANY_NAME:CompanyName UPDATER_PRODUCT_NAME:ProductName UPDATER_COPYRIGHT:LegalCopyright; do
        expected="${key#*:}=$(cache_value "${key%%:*}")"
        actual=$(python3 "$HERE/resource-strings.py" "$WORK/unsigned/$file" "${key#*:}") || true
        [[ $actual == "$expected" ]] || fail "$file: '$actual', expected '$expected'"
    done
    manifest=$(python3 "$HERE/resource-strings.py" "$WORK/unsigned/$file" --manifest) || fail "$file has no manifest"
    for needle in 'level="asInvoker"' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
        '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
        grep -qF "$needle" <<<"$(tr -s ' \n' ' ' <<<"$manifest")" || fail "$file: the manifest lacks $needle"
    done
    grep -qiE '<dpiAware(ness)?\b' <<<"$manifest" && fail "$file: the manifest declares DPI awareness"
done

echo "== a throw-away authority and code-signing certificate"
cd "$WORK"
authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
        -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
}
authority ca "Updater road test authority"
authority other "Another authority"
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Updater road test publisher" \
    >/dev/null 2>&1
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
    -out signer.pem >/dev/null 2>&1
# The password reaches openssl and the signing in files and the environment, never on a command line.
openssl rand -hex 16 >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.p12

echo "== signed install"
if ! UPDATER_SIGN_PKCS12=$WORK/signer.p12 UPDATER_SIGN_PASSWORD=$(cat password) \
    cmake --install "$BUILD" --prefix "$WORK/signed" >"$WORK/signed.log" 2>&1; then
    cat "$WORK/signed.log"
    fail "the install with a certificate failed"
fi
for file in "${OURS[@]}"; do
    if osslsigncode verify -CAfile ca.pem -in "signed/$file" >verify.log 2>&1; then
        echo "verified: $file"
    else
        cat verify.log
        fail "$file does not verify against the road's authority"
    fi
    osslsigncode verify -CAfile other.pem -in "signed/$file" >/dev/null 2>&1 &&
        fail "$file verifies against an authority that never signed its certificate"
done
cp signed/Update.exe changed.exe
printf 'X' | dd of=changed.exe bs=1 seek=1024 conv=notrunc status=none
osslsigncode verify -CAfile ca.pem -in changed.exe >/dev/null 2>&1 && fail "a signed Update.exe changed afterwards still verifies"
unsigned=0
while IFS= read -r -d '' file; do
    relative=${file#"$WORK/signed/"}
    [[ " ${OURS[*]} " == *" $relative "* ]] && continue
    if osslsigncode extract-signature -in "$file" -out none.p7 >/dev/null 2>&1; then
        fail "$relative is not ours but carries a signature"
    fi
    unsigned=$((unsigned + 1))
done < <(find "$WORK/signed" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
echo "unsigned, as their makers shipped them: $unsigned DLLs"
((unsigned > 0)) || fail "no DLL of Qt's, OpenSSL's or MinGW's in the folder"
grep -q "$(cat password)" "$WORK/signed.log" && fail "the install printed the password"

exit $status
