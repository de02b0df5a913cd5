#!/usr/bin/env bash
# The whole road of one update with the Windows product under Wine: the Linux update-server and
# update-host on loopback, the Windows product folder's Update.exe on a virtual display, driven by
# key presses as a person with a keyboard would. Then shorter roads ("rows"), each one fault or
# Windows matter. Exits 0 when every row passed, 1 otherwise, 77 (a skip for CTest) when Wine, the
# tools or the Windows product folder are missing.
#   run-road.sh <source root> <build folder> <Windows product folder> [row ...]
# Rows: update retry declined killed unicode https proxy installed failing desktop names scales
# (all of them when none is named). Needs Wine, 64-bit MinGW (for the installer stand-in), Xvfb,
# xdotool and ImageMagick; the proxy row also tinyproxy and a network namespace (root, or user
# namespaces).
set -euo pipefail
SELF=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
SOURCE=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
PRODUCT=$3
shift 3
ROWS=("$@")
((${#ROWS[@]})) || ROWS=(update retry declined killed unicode https proxy installed failing desktop names scales)
BIN=$BUILD/bin

skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in wine wineserver x86_64-w64-mingw32-gcc Xvfb xdotool import; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (./dev.sh windows installs Wine and MinGW)"
done
[[ -f $PRODUCT/Update.exe ]] || skip "no Windows product folder at $PRODUCT (./dev.sh windows makes it)"
for program in update-server update-host; do
    [[ -x $BIN/$program ]] || skip "$BIN/$program is not built"
done

WORK=$BUILD/windows-road
mkdir -p "$WORK"
# The proxy row runs this script again inside a network namespace; its lines say so.
say() { printf 'road%s: %s\n' "${ROAD_IN_NETWORK_NAMESPACE:+ (network namespace)}" "$*"; }

# Polls a command for up to $1 seconds.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}

# Every row runs in a subshell of its own, so the processes it starts are noted in a file.
PIDS=$WORK/started.pids
: >"$PIDS"
started() { echo "$1" >>"$PIDS"; }
stop_started() {
    local pid
    while read -r pid; do
        kill -TERM "$pid" 2>/dev/null || true
    done <"$PIDS"
    while read -r pid; do
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    done <"$PIDS"
    : >"$PIDS"
}
cleanup() {
    stop_started
    [[ -n ${WINEPREFIX:-} ]] && wineserver -k 2>/dev/null || true
    [[ -n ${XVFB_PID:-} ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Programs and settings of the Linux side: nothing of the user's folders is touched.
mkdir -p "$WORK"/{home,config,cache,data,runtime,tmp}
chmod 700 "$WORK/runtime"
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache XDG_DATA_HOME=$WORK/data
export XDG_RUNTIME_DIR=$WORK/runtime TMPDIR=$WORK/tmp

# --- A Wine prefix of the road's own, kept between runs: making one takes a minute.
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all
# No Mono or Gecko (their installers would ask for a download), no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
if [[ ! -f $WINEPREFIX/.ready ]]; then
    say "making the Wine prefix $WINEPREFIX (the first time takes a while)"
    rm -rf "$WINEPREFIX"
    DISPLAY= wineboot --init >/dev/null 2>&1
    # A crash nobody handles would start Wine's debugger, which writes a long report and takes
    # seconds: a debugger that ends at once lets a crash end the program as fast as on Windows.
    DISPLAY= wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
        /t REG_SZ /d 'cmd.exe /c exit' /f >/dev/null 2>&1
    wineserver --wait
    touch "$WINEPREFIX/.ready"
fi
# Sets the prefix's system proxy ("host:port"), or clears it (no argument), as the Internet
# Options dialog keeps it: "ProxyEnable" and "ProxyServer", and in the Connections key the binary
# "DefaultConnectionSettings", which is what WinHTTP (and Qt through it) reads: a header of three
# 32-bit numbers (the format 0x46, a change counter, the flags 3: direct and manual proxy), then the
# proxy, the bypass list and the script address, each a 32-bit length and its ASCII bytes.
INTERNET_SETTINGS='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
set_system_proxy() {
    local proxy=${1:-}
    if [[ -z $proxy ]]; then
        wine reg delete "$INTERNET_SETTINGS\\Connections" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
        wine reg delete "$INTERNET_SETTINGS" /v ProxyServer /f >/dev/null 2>&1 || true
        wine reg add "$INTERNET_SETTINGS" /v ProxyEnable /t REG_DWORD /d 0 /f >/dev/null 2>&1
        return
    fi
    le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
    local bytes
    bytes=$(printf '%s' "$proxy" | od -An -tx1 | tr -d ' \n')
    wine reg add "$INTERNET_SETTINGS\\Connections" /v DefaultConnectionSettings /t REG_BINARY \
        /d "$(le32 0x46)$(le32 1)$(le32 3)$(le32 ${#proxy})$bytes$(le32 0)$(le32 0)" /f >/dev/null &&
        wine reg add "$INTERNET_SETTINGS" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null &&
        wine reg add "$INTERNET_SETTINGS" /v ProxyServer /t REG_SZ /d "$proxy" /f >/dev/null
}
# A proxy row stopped half-way would leave its proxy to every later row.
if grep -q 'DefaultConnectionSettings' "$WINEPREFIX/user.reg" 2>/dev/null; then
    DISPLAY= set_system_proxy
fi
# The Windows user's folders: %TEMP% (where the package and the launcher copy go) and the
# generic cache of %LOCALAPPDATA% (where the logs go).
WINE_USER=$WINEPREFIX/drive_c/users/$(id -un)
WINE_TEMP=$WINE_USER/Temp
WINE_CACHE=$WINE_USER/AppData/Local/cache

# --- The installer stand-in: a Windows program that notes it ran.
STANDIN=$WORK/standin.exe
if [[ ! -f $STANDIN || $SOURCE/tests/windows/standin.c -nt $STANDIN ]]; then
    x86_64-w64-mingw32-gcc -O1 -Wall -Wextra -Werror -static "$SOURCE/tests/windows/standin.c" -o "$STANDIN" \
        -lshell32
fi

# --- The program that makes the prefix trust a certificate authority (the https row).
TRUSTROOT=$WORK/trustroot.exe
if [[ ! -f $TRUSTROOT || $SOURCE/tests/windows/trustroot.c -nt $TRUSTROOT ]]; then
    x86_64-w64-mingw32-gcc -O1 -Wall -Wextra -Werror -static "$SOURCE/tests/windows/trustroot.c" -o "$TRUSTROOT" \
        -lcrypt32
fi

# --- A virtual display. -noreset: a server that resets when its last client leaves refuses a
# program that connects during the reset.
# The file is opened by the background child: an old one would be read before it is emptied.
rm -f "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
wait_until 10 test -s "$WORK/display" || {
    echo "Xvfb did not start"
    exit 1
}
export DISPLAY=:$(head -n 1 "$WORK/display")
# A Wine server left from an earlier run would keep that run's display.
wineserver -k 2>/dev/null || true

# --- One road: a fresh installation and package, the server, the host starting Update.exe.
VERSION=2.0.1
ROW=
ROW_DIR=
SERVER_URL=
HOST_PID=
UPDATER_PID=
HOST_LOG=
MARKER=

# Lays out the installation folder at $1 (the product folder as a user unpacks it) and a package
# made of the stand-in, and writes the description offering it.
prepare() {
    local install=$1
    mkdir -p "$ROW_DIR/packages" "$(dirname "$install")"
    cp -r "$PRODUCT" "$install"
    INSTALL=$install
    # Packages and launcher copies of an earlier road would be found and used again.
    rm -rf "$WINE_TEMP"/setup*.exe* "$WINE_TEMP/InstallerProcess" "$WINE_CACHE"
    cp "$STANDIN" "$ROW_DIR/packages/setup.exe"
    # A payload makes the download last long enough to show its progress.
    head -c $((2 * 1024 * 1024)) /dev/urandom >>"$ROW_DIR/packages/setup.exe"
    cp "$STANDIN" "$ROW_DIR/Product.exe"
    MARKER=$ROW_DIR/marker.txt
    export ROAD_MARKER=$MARKER
    local md5
    md5=$(md5sum "$ROW_DIR/packages/setup.exe" | cut -d' ' -f1)
    sed -e "s/@MD5@/$md5/" -e "s/@VERSION@/$VERSION/g" -e "s/@DATE@/$(date +%F)/" \
        "$SOURCE/tools/demo/fixtures/description.json" >"$ROW_DIR/description.json"
}

start_server() {
    local log=$ROW_DIR/server.log address
    "$BIN/update-server" --port 0 --packages "$ROW_DIR/packages" --description "$ROW_DIR/description.json" \
        "$@" >"$log" 2>&1 &
    started $!
    wait_until 10 grep -q '^listening on ' "$log" || return 1
    address=$(sed -n 's/^listening on \(.*\)$/\1/p' "$log" | head -n 1)
    SERVER_URL=${SCHEME:-http}://$address
}

# The host starts "wine Update.exe" through a small wrapper, as it would start Update.exe.
start_host() {
    local wrapper=$ROW_DIR/Update
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$INSTALL/Update.exe" >"$wrapper"
    chmod +x "$wrapper"
    HOST_LOG=$ROW_DIR/host.log
    "$BIN/update-host" --updater "$wrapper" --server "$SERVER_URL/update" --exe-path "$ROW_DIR/Product.exe" \
        --organization RoadTest --application "Road$ROW" --install-timeout 10000 "$@" >"$HOST_LOG" 2>&1 &
    HOST_PID=$!
    started "$HOST_PID"
    wait_until 20 grep -q '(pid [0-9]*)' "$HOST_LOG" || return 1
    UPDATER_PID=$(sed -n 's/.*(pid \([0-9]*\)).*/\1/p' "$HOST_LOG" | head -n 1)
}

HOST_RC=
wait_for_host() {
    wait_until "$1" bash -c "! kill -0 $HOST_PID 2>/dev/null" || return 1
    HOST_RC=0
    wait "$HOST_PID" || HOST_RC=$?
}

# Waits up to $3 seconds for a visible window of Update.exe $1 x $2 pixels large (a dialog's
# content plus its 5-pixel shadow margin on each side), other than the window $4, and titled $5
# when that is given (a dialog's title is its first line).
WINDOW=
find_window() {
    local end=$((SECONDS + $3)) id key value w h
    while ((SECONDS < end)); do
        for id in $(xdotool search --onlyvisible --classname '^update\.exe$' 2>/dev/null || true); do
            [[ $id == "${4:-}" ]] && continue
            [[ -z ${5:-} || $(xdotool getwindowname "$id" 2>/dev/null) == "$5" ]] || continue
            w='' h=''
            while IFS='=' read -r key value; do
                case $key in
                WIDTH) w=$value ;;
                HEIGHT) h=$value ;;
                esac
            done < <(xdotool getwindowgeometry --shell "$id" 2>/dev/null || true)
            if [[ $w == "$1" && $h == "$2" ]]; then
                WINDOW=$id
                return 0
            fi
        done
        sleep 0.2
    done
    return 1
}

# An offer that came without the user asking (a silent check's) ignores Return and Space for its
# first second, so that a key meant for another window does not start an update. A person who
# reads it first presses later than that.
read_offer() {
    sleep 1.2
}

# Presses a key as a person would: into whatever window holds the keyboard focus.
press() {
    sleep 0.5
    xdotool key "$1"
}

shot() {
    local x y w h
    read -r x y w h <<<"$(window_geometry)"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$ROW_DIR/$1.png"
}

failed() {
    say "FAIL ($ROW): $*"
    import -window root "$ROW_DIR/screen.png" 2>/dev/null || true
    say "  screen: $ROW_DIR/screen.png, host: $HOST_LOG, server: $ROW_DIR/server.log"
    sed 's/^/    /' "$HOST_LOG" 2>/dev/null | tail -n 20
    local logs=("$WINE_CACHE"/Update/log/Update/*)
    [[ -e ${logs[0]} ]] && tail -n 30 "${logs[-1]}" | sed 's/^/    updater: /'
    # Each row runs in a subshell of its own: this ends the row.
    exit 1
}

# The text of the progress box's percentage is not read back; its bar is, as the demo does.
source "$SOURCE/tools/demo/progress-bar.sh"

# The road from the offer to the installer by keys, for the rows that change only how the
# package comes: Return on the offer, the progress box, the completion box (not the retry box),
# Return on "Continue", the updater ending by itself and the package $1 run. $2 says how the
# package came, for the failure messages (" over https").
update_by_keys() {
    local package=$1 how=${2:-}
    find_window 670 430 90 || failed "the offer did not appear$how"
    local offer=$WINDOW
    read_offer
    press Return
    find_window 530 210 60 "$offer" || failed "the progress box did not appear"
    local progress=$WINDOW
    find_window 530 210 60 "$progress" || failed "the completion box did not appear"
    [[ $(xdotool getwindowname "$WINDOW") != "Download failed!" ]] || failed "the download$how failed"
    press Return
    wait_for_host 60 || failed "the updater did not end after \"Continue\""
    ((HOST_RC == 0)) || failed "the updater ended with $HOST_RC"
    wait_until 30 grep -q "$package" "$MARKER" 2>/dev/null || failed "the package did not run"
}

# --- The rows.

# The whole road: offer, Update, progress with a percentage, completion, Continue; the launcher
# copied and started, the package run, "closeApp" to the host.
row_update() {
    prepare "$ROW_DIR/installation/Updater"
    start_server --rate $((1024 * 1024)) || failed "the update server did not start"
    start_host || failed "update-host did not start the updater"
    find_window 670 430 90 || failed "the offer did not appear"
    read_offer
    shot offer
    press Return
    find_window 530 210 30 || failed "the progress box did not appear"
    local progress=$WINDOW end=$((SECONDS + 20)) percent=
    while ((SECONDS < end)); do
        shot progress
        percent=$(bar_percent "$ROW_DIR/progress.png")
        [[ -n $percent ]] && ((percent > 0 && percent < 100)) && break
        percent=
        sleep 0.3
    done
    [[ -n $percent ]] || failed "the progress box never showed a part done"
    say "  progress box at $percent %"
    find_window 530 210 60 "$progress" || failed "the completion box did not appear"
    shot complete
    press Return
    wait_for_host 60 || failed "the updater did not end after \"Continue\""
    grep -q 'closeApp' "$HOST_LOG" || failed "the host never received \"closeApp\""
    ((HOST_RC == 0)) || failed "the updater ended with $HOST_RC"
    wait_until 30 grep -q 'setup2.0.1.exe' "$MARKER" 2>/dev/null || failed "the package did not run"
    compgen -G "$WINE_CACHE/Update/private/InstallerProcess-*/InstallationProcess.exe" >/dev/null ||
        failed "the launcher was not copied into a folder of its own in the private folder"
    local logs=("$WINE_CACHE"/Update/log/Update/*)
    grep -q "checkMd5----.*$(md5sum "$ROW_DIR/packages/setup.exe" | cut -d' ' -f1)" "${logs[@]}" ||
        failed "the updater's log shows no digest check of the package"
}

# The package address answers 404: the retry box comes; Tab moves to "Quit", which ends the run.
row_retry() {
    prepare "$ROW_DIR/installation/Updater"
    sed -i 's#/packages/setup\.exe#/packages/missing.exe#' "$ROW_DIR/description.json"
    start_server || failed "the update server did not start"
    start_host || failed "update-host did not start the updater"
    find_window 670 430 90 || failed "the offer did not appear"
    local offer=$WINDOW
    read_offer
    press Return
    find_window 530 210 60 "$offer" "Download failed!" || failed "the retry box did not appear"
    shot retry
    press Tab
    press Return
    wait_for_host 30 || failed "the updater did not end after \"Quit\""
    ((HOST_RC == 0)) || failed "the updater ended with $HOST_RC"
    grep -q 'missing.exe.*status=404' "$ROW_DIR/server.log" || failed "the server never answered 404"
    [[ ! -s $MARKER ]] || failed "a package ran"
}

# "Close" on the offer: the updater ends and keeps the declined version under the registry key $1.
# The rest are update-host's options.
decline_offer() {
    local key=$1
    shift
    start_server || failed "the update server did not start"
    start_host "$@" || failed "update-host did not start the updater"
    find_window 670 430 90 || failed "the offer did not appear"
    read_offer
    press shift+Tab
    press Return
    wait_for_host 60 || failed "the updater did not end after \"Close\""
    ((HOST_RC == 0)) || failed "the updater ended with $HOST_RC"
    wine reg query "$key" /v Version >"$ROW_DIR/registry.txt" 2>&1 || failed "no Version in $key"
    grep -q "Version.*REG_SZ.*$VERSION" "$ROW_DIR/registry.txt" || failed "the registry holds: $(cat "$ROW_DIR/registry.txt")"
    say "  registry: $key $(grep Version "$ROW_DIR/registry.txt" | tr -s ' ')"
}

# The next silent check passes the declined version over (update-host's options as given). An
# offer would wait for a key that never comes: the run ending by itself shows there was none.
declined_version_passed_over() {
    mv "$HOST_LOG" "$ROW_DIR/host-first.log"
    start_host "$@" || failed "update-host did not start the updater again"
    wait_for_host 60 || failed "the second, silent check did not end (an offer would wait)"
    ((HOST_RC == 0)) || failed "the second run ended with $HOST_RC"
    local logs=("$WINE_CACHE"/Update/log/Update/*)
    grep -q '该版本已经强更新提示过了' "${logs[@]}" || failed "the updater did not say it passed the version over"
}

# "Close" (Shift+Tab from "Update") in the offer keeps the version in the registry, and the next check, a silent one,
# passes that version over without a dialog.
row_declined() {
    prepare "$ROW_DIR/installation/Updater"
    local key='HKCU\Software\RoadTest\Roaddeclined'
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    decline_offer "$key"
    declined_version_passed_over
}

# Killing Update.exe ends its download worker with it: the worker is in a job object that ends
# its processes when the updater's handle to it closes.
row_killed() {
    prepare "$ROW_DIR/installation/Updater"
    start_server --rate $((64 * 1024)) || failed "the update server did not start"
    start_host || failed "update-host did not start the updater"
    find_window 670 430 90 || failed "the offer did not appear"
    read_offer
    press Return
    find_window 530 210 60 || failed "the progress box did not appear"
    local worker='' pid
    wait_until 20 bash -c "pgrep -f '$INSTALL/DownLoadProcess.exe' >/dev/null" || failed "no worker ran"
    worker=$(pgrep -f "$INSTALL/DownLoadProcess.exe" | head -n 1)
    kill -KILL "$UPDATER_PID"
    local killed=$(date +%s%N)
    wait_until 5 bash -c "! kill -0 $worker 2>/dev/null" || failed "the worker outlived the updater by 5 s"
    local ms=$((($(date +%s%N) - killed) / 1000000))
    say "  the worker was gone $ms ms after the updater was killed"
    ((ms <= 1000)) || failed "the worker outlived the updater by $ms ms"
}

# The product folder and the package under names with a space and letters outside ASCII, and
# installer arguments that Windows' command line must carry unchanged: a space, letters outside
# ASCII, a trailing backslash, quotation marks, a per cent sign.
row_unicode() {
    prepare "$ROW_DIR/Prögram Fïles/Ürün Güncelleme/Updater"
    mv "$ROW_DIR/packages/setup.exe" "$ROW_DIR/packages/Ünïcode setup.exe"
    sed -i -e 's#/packages/setup\.exe#/packages/%C3%9Cn%C3%AFcode%20setup.exe#' \
        -e 's#"LanchApplication": "setup\.exe"#"LanchApplication": "Ünïcode setup.exe"#' "$ROW_DIR/description.json"
    local arguments=('/S' 'C:\Prögram Fïles\Ürün Güncelleme\' 'say "hi" twice' '100%')
    python3 - "$ROW_DIR/description.json" "${arguments[@]}" <<'PYTHON'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    description = json.load(f)
description["InstallerArguments"] = sys.argv[2:]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(description, f, ensure_ascii=False)
PYTHON
    start_server || failed "the update server did not start"
    start_host || failed "update-host did not start the updater"
    update_by_keys 'Ünïcode setup2.0.1.exe'
    local expected=() argument
    for argument in "${arguments[@]}"; do expected+=("argument [$argument]"); done
    local received
    # The stand-in writes Windows line ends.
    received=$(tr -d '\r' <"$MARKER" | awk '/^ran .*Ünïcode setup2\.0\.1\.exe$/ { run = 1; next } /^ran / { run = 0 } run')
    [[ $received == "$(printf '%s\n' "${expected[@]}")" ]] ||
        failed "the installer's arguments arrived as: $received"
}

# HTTPS with a certificate authority made for this run, which the Wine prefix's own root store
# trusts: a MinGW program adds it to the current user's "ROOT" system store, where Qt looks up an
# unknown root during the handshake. The query and the download both go over TLS.
row_https() {
    prepare "$ROW_DIR/installation/Updater"
    local tls=$ROW_DIR/tls ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    mkdir -p "$tls"
    openssl req -x509 "${ec[@]}" -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 -subj "/CN=Road CA $$" 2>/dev/null
    openssl req "${ec[@]}" -keyout "$tls/server.key" -out "$tls/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$tls/server.cnf"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
        -out "$tls/server.pem" -days 2 -extfile "$tls/server.cnf" 2>/dev/null
    openssl x509 -in "$tls/ca.pem" -outform der -out "$tls/ca.der"
    wine "$TRUSTROOT" "$tls/ca.der" || failed "the authority could not be added to the prefix's root store"
    SCHEME=https
    start_server --tls-cert "$tls/server.pem" --tls-key "$tls/server.key" || failed "the update server did not start"
    start_host || failed "update-host did not start the updater"
    update_by_keys setup2.0.1.exe " over https"
    grep -q 'GET /packages/setup.exe.*status=200' "$ROW_DIR/server.log" || failed "the package did not come over https"
    # The store keeps each authority under its SHA-1 thumbprint; this run's goes with the run.
    local thumbprint
    thumbprint=$(openssl x509 -in "$tls/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
    wine reg delete "HKCU\\Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\$thumbprint" /f \
        >/dev/null 2>&1 || failed "the authority was not in the prefix's root store"
}

# The system proxy of the prefix's Internet Settings, through tinyproxy: the query and the worker's
# download both go through it. Qt sends no loopback address through a proxy, so the row runs in a
# network namespace of its own (the script again, with this row alone), where the server listens
# on an address that is not loopback.
NAMESPACE_ADDRESS=10.77.0.1
PROXY_PORT=3128
row_proxy() {
    if [[ -z ${ROAD_IN_NETWORK_NAMESPACE:-} ]]; then
        command -v tinyproxy >/dev/null || failed "tinyproxy is not installed"
        local mode=-n
        (($(id -u) == 0)) || mode=-Urn
        if ! unshare "$mode" true 2>/dev/null; then
            say "  no network namespace can be made here (unshare $mode): the row is not run"
            return 0
        fi
        ROAD_IN_NETWORK_NAMESPACE=1 unshare "$mode" sh -c \
            "ip link set lo up && ip addr add $NAMESPACE_ADDRESS/32 dev lo || exit 125; exec \"\$@\"" \
            sh "$SELF" "$SOURCE" "$BUILD" "$PRODUCT" proxy
        return
    fi
    prepare "$ROW_DIR/installation/Updater"
    local conf=$ROW_DIR/tinyproxy.conf log=$ROW_DIR/tinyproxy.log
    printf 'Port %s\nListen 127.0.0.1\nTimeout 60\nLogFile "%s"\nLogLevel Connect\nAllow 127.0.0.1\n' \
        "$PROXY_PORT" "$log" >"$conf"
    tinyproxy -d -c "$conf" >"$ROW_DIR/tinyproxy.out" 2>&1 &
    started $!
    wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PROXY_PORT" 2>/dev/null || failed "tinyproxy did not start"
    start_server --listen "$NAMESPACE_ADDRESS" --rate $((1024 * 1024)) || failed "the update server did not start"
    set_system_proxy "127.0.0.1:$PROXY_PORT" || failed "the proxy could not be set in the prefix's Internet Settings"
    start_host || failed "update-host did not start the updater"
    update_by_keys setup2.0.1.exe " through the proxy"
    # The proxy's own log names both requests with the server's address.
    grep -q "GET $SERVER_URL/update?" "$log" || failed "the query did not go through the proxy (its log: $log)"
    grep -q "GET $SERVER_URL/packages/setup.exe" "$log" || failed "the download did not go through the proxy (its log: $log)"
    say "  through the proxy: $(grep -c "GET $SERVER_URL/" "$log") requests"
}

# --- Rows of the Windows desktop as users meet it: Wine's own desktop, names outside the ANSI
# code page, display scales.

# The programs that list the updater's windows and press a key from inside Windows (the desktop
# row).
for tool in windowlist sendkey; do
    if [[ ! -f $WORK/$tool.exe || $SOURCE/tests/windows/$tool.c -nt $WORK/$tool.exe ]]; then
        x86_64-w64-mingw32-gcc -O1 -Wall -Wextra -Werror -static "$SOURCE/tests/windows/$tool.c" -o "$WORK/$tool.exe"
    fi
done
WINDOWLIST=$WORK/windowlist.exe
# Presses a key (its virtual-key code) into Wine's desktop as Windows delivers one.
press_in_desktop() {
    sleep 0.5
    wine "$WORK/sendkey.exe" "$1"
}

# Inside Wine's desktop the dialogs are drawn into the desktop's one X window, so they are found
# through Windows: waits up to $3 seconds for a visible window of Update.exe $1 x $2 pixels large
# and titled $4 (in any case) when that is given. Sets DESKTOP_WINDOW to its line of windowlist.exe
# ("x y width height foreground title").
DESKTOP_WINDOW=
find_desktop_window() {
    local end=$((SECONDS + $3)) line x y w h foreground title
    while ((SECONDS < end)); do
        while read -r x y w h foreground title; do
            title=${title%$'\r'}
            [[ $w == "$1" && $h == "$2" ]] || continue
            [[ -z ${4:-} || ${title,,} == "${4,,}" ]] || continue
            DESKTOP_WINDOW="$x $y $w $h $foreground $title"
            return 0
        done < <(wine "$WINDOWLIST" 2>/dev/null || true)
        sleep 0.3
    done
    return 1
}
# Windows makes a new window the foreground window a moment after it is shown: waits up to
# 5 seconds for the window found last ($1 x $2, titled $3 when given) to become it.
desktop_window_is_foreground() {
    local end=$((SECONDS + 5))
    until [[ $(cut -d' ' -f5 <<<"$DESKTOP_WINDOW") == 1 ]]; do
        ((SECONDS < end)) || return 1
        sleep 0.3
        find_desktop_window "$1" "$2" 1 "${3:-}" || return 1
    done
}

# Every Windows program of the row runs inside Wine's own desktop, which activates windows as
# Windows does: the prefix's default desktop for the length of the row.
WINE_EXPLORER='HKCU\Software\Wine\Explorer'
POINTER_X=640
POINTER_Y=512
use_wine_desktop() {
    wine reg add "$WINE_EXPLORER\\Desktops" /v Road /t REG_SZ /d 1280x1024 /f >/dev/null &&
        wine reg add "$WINE_EXPLORER" /v Desktop /t REG_SZ /d Road /f >/dev/null
}
leave_wine_desktop() {
    wine reg delete "$WINE_EXPLORER" /v Desktop /f >/dev/null 2>&1 || true
    wineserver -k 2>/dev/null || true
    # The rows without a window manager send their keys to the window under the pointer: the
    # desktop took the X server's keyboard focus, and it reverts to no window when the desktop
    # goes, so it is handed back to the pointer.
    python3 -c 'import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XSetInputFocus(d, ctypes.c_ulong(1), 1, ctypes.c_ulong(0))
x.XCloseDisplay(d)'
    xdotool mousemove "$POINTER_X" "$POINTER_Y"
}

# In Wine's desktop, with the pointer away from the dialogs: the offer comes up in front and
# Return (after the unasked offer's guard) starts the update; the completion box comes up in
# front and Return continues to the installer.
row_desktop() {
    trap leave_wine_desktop EXIT
    use_wine_desktop || failed "the prefix could not be set to run in Wine's desktop"
    prepare "$ROW_DIR/installation/Updater"
    start_server --rate $((1024 * 1024)) || failed "the update server did not start"
    # The desktop fills the screen; the dialogs open in its middle.
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    POINTER_X=$X POINTER_Y=$Y
    xdotool mousemove 1270 1014
    start_host || failed "update-host did not start the updater"
    find_desktop_window 670 430 90 || failed "the offer did not appear in Wine's desktop"
    desktop_window_is_foreground 670 430 || failed "the offer is not the foreground window: $DESKTOP_WINDOW"
    WINDOW=$(xdotool search --onlyvisible --name '^Road - Wine desktop$' 2>/dev/null | head -n 1 || true)
    read_offer
    press_in_desktop 13
    find_desktop_window 530 210 60 "Download Complete!" || failed "Return on the offer did not lead to the completion box"
    desktop_window_is_foreground 530 210 "Download Complete!" || failed "the completion box is not the foreground window: $DESKTOP_WINDOW"
    [[ -z $WINDOW ]] || shot desktop
    press_in_desktop 13
    wait_for_host 60 || failed "Return on the completion box did not end the updater"
    grep -q 'closeApp' "$HOST_LOG" || failed "the host never received \"closeApp\""
    wait_until 30 grep -q 'setup2.0.1.exe' "$MARKER" 2>/dev/null || failed "the package did not run"
}

# Organisation and application names with letters outside the ANSI code page ("Ş" has no place
# in code page 1252): "Close" keeps the declined version under exactly those names in the
# registry, and the next silent check reads it back and passes the version over.
row_names() {
    prepare "$ROW_DIR/installation/Updater"
    local organization='Ürün Şirketi' application='Ürün Güncelleyici'
    local key="HKCU\\Software\\$organization\\$application"
    wine reg delete "HKCU\\Software\\$organization" /f >/dev/null 2>&1 || true
    decline_offer "$key" --organization "$organization" --application "$application"
    # A name mangled through the code page ("?r?n Sirketi") would be a key beside it. reg query
    # prints in the console's code page, an export is UTF-16 throughout.
    wine reg export 'HKCU\Software' "$ROW_DIR/software.reg" /y >/dev/null 2>&1 || failed "HKCU\\Software could not be exported"
    local near
    near=$(iconv -f UTF-16 -t UTF-8 "$ROW_DIR/software.reg" | tr -d '\r' | grep -a '^\[.*irketi' || true)
    [[ $near == "$(printf '[HKEY_CURRENT_USER\\Software\\%s]\n[%s]' "$organization" "${key/HKCU/HKEY_CURRENT_USER}")" ]] ||
        failed "keys under HKCU\\Software: $near"
    declined_version_passed_over --organization "$organization" --application "$application"
}

# The prefix's display scale (LogPixels), as the Display settings set it on Windows. Wine shows
# every program the unscaled screen, so the start-up turns Qt's scaling on at every scale.
DISPLAY_DPI_KEY='HKCU\Control Panel\Desktop'
set_display_dpi() {
    wine reg add "$DISPLAY_DPI_KEY" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null || return 1
    # The system reads the scale when it starts.
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
}

# Waits up to $4 seconds for a visible window of Update.exe whose size is $1 x $2 times $3 (the
# scale, in per cent), within 2 pixels, other than the window $5. Sets WINDOW.
find_scaled_window() {
    local w=$(($1 * $3 / 100)) h=$(($2 * $3 / 100)) end=$((SECONDS + $4)) id key value ww wh
    while ((SECONDS < end)); do
        for id in $(xdotool search --onlyvisible --classname '^update\.exe$' 2>/dev/null || true); do
            [[ $id == "${5:-}" ]] && continue
            ww='' wh=''
            while IFS='=' read -r key value; do
                case $key in
                WIDTH) ww=$value ;;
                HEIGHT) wh=$value ;;
                esac
            done < <(xdotool getwindowgeometry --shell "$id" 2>/dev/null || true)
            [[ -n $ww && -n $wh ]] || continue
            if ((ww >= w - 2 && ww <= w + 2 && wh >= h - 2 && wh <= h + 2)); then
                WINDOW=$id
                return 0
            fi
        done
        sleep 0.2
    done
    return 1
}

# Where WINDOW is and how large: "x y width height".
window_geometry() {
    local x='' y='' w='' h='' key value
    while IFS='=' read -r key value; do
        case $key in
        X) x=$value ;;
        Y) y=$value ;;
        WIDTH) w=$value ;;
        HEIGHT) h=$value ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$WINDOW")
    echo "$x $y $w $h"
}

# Notes the dialog's size and whether it lies on the 1280 x 1024 screen, and takes its picture.
SCALE_FITS=1
note_scaled() {
    local x y w h
    read -r x y w h <<<"$(window_geometry)"
    local where="${w}x$h at $x,$y"
    if ((x < 0 || y < 0 || x + w > 1280 || y + h > 1024)); then
        say "  $1 at $2 %: $where, not on the screen"
        SCALE_FITS=0
    else
        say "  $1 at $2 %: $where"
    fi
    shot "$1-$2"
}

# The dialogs at 96, 120, 144 and 192 DPI (100 %, 125 %, 150 %, 200 %): each is its 100 % size
# times the scale, within 2 pixels, and lies on the screen where it can (at 200 % the offer,
# 1340 pixels wide, cannot on a 1280-pixel screen).
row_scales() {
    trap 'set_display_dpi 96' EXIT
    local dpi percent
    for dpi in 96 120 144 192; do
        percent=$((dpi * 100 / 96))
        set_display_dpi "$dpi" || failed "the display scale could not be set to $dpi DPI"
        prepare "$ROW_DIR/installation-$dpi/Updater"
        start_server --rate $((1024 * 1024)) || failed "the update server did not start"
        start_host || failed "update-host did not start the updater"
        find_scaled_window 670 430 "$percent" 90 || failed "no offer of $percent % its size at $dpi DPI"
        SCALE_FITS=1
        note_scaled offer "$percent"
        ((SCALE_FITS || percent == 200)) || failed "the offer runs off the screen at $percent %"
        local offer=$WINDOW
        read_offer
        press Return
        find_scaled_window 530 210 "$percent" 60 "$offer" || failed "no progress box of $percent % its size"
        local progress=$WINDOW
        note_scaled progress "$percent"
        find_scaled_window 530 210 "$percent" 60 "$progress" || failed "no completion box of $percent % its size"
        note_scaled complete "$percent"
        ((SCALE_FITS || percent == 200)) || failed "a box runs off the screen at $percent %"
        press Return
        wait_for_host 60 || failed "the updater did not end after \"Continue\" at $dpi DPI"
        stop_started
        wineserver -k 2>/dev/null || true
    done
}


# The installer's result reaches the next run: the package installed by the road's keys ends with
# $1; once the launcher has left its record, a second run of the updater (a silent check that
# finds nothing new) tells the host "lastInstallation" with outcome $2 and that exit code, and
# clears the launcher's folder, and the package too when the host now has its version ($3).
last_installation_road() {
    local exit_code=$1 outcome=$2 installed_version=$3
    prepare "$ROW_DIR/installation/Updater"
    export ROAD_EXIT_CODE=$exit_code
    start_server || failed "the update server did not start"
    start_host --direct-installation || failed "update-host did not start the updater"
    find_window 670 430 90 || failed "the offer did not appear"
    read_offer
    press Return
    wait_for_host 90 || failed "the updater did not end after the direct installation"
    ((HOST_RC == 0)) || failed "the updater ended with $HOST_RC"
    wait_until 30 grep -q 'setup2.0.1.exe' "$MARKER" 2>/dev/null || failed "the package did not run"
    local record=$WINE_CACHE/Update/private/lastInstallation.json
    wait_until 30 test -f "$record" || failed "the launcher left no record of the installation"
    grep -q "\"outcome\": \"$outcome\"" "$record" || failed "the record does not say $outcome: $(cat "$record")"
    # The launcher ends right after its last log line; its folder is free once it has.
    wait_until 30 bash -c "grep -qs 'InstallationProcess ends with exit code' \
        '$WINE_CACHE'/InstallationProcess/log/InstallationProcess/InstallationProcess_Log_*" ||
        failed "the launcher did not end"

    stop_started
    sed -e 's/"NeedUpdate": 1/"NeedUpdate": 0/' "$ROW_DIR/description.json" >"$ROW_DIR/no-update.json"
    cp "$ROW_DIR/no-update.json" "$ROW_DIR/description.json"
    start_server || failed "the update server did not start again"
    start_host --installed-version "$installed_version" || failed "update-host did not start the updater again"
    wait_for_host 60 || failed "the second run did not end by itself"
    local told
    told=$(grep ' lastInstallation {' "$HOST_LOG") || failed "the host was not told the last installation"
    say "  $told"
    [[ $told == *"\"outcome\":\"$outcome\""* && $told == *"\"exitCode\":$exit_code"[,}]* ]] ||
        failed "the host was told something else"
    [[ ! -e $record ]] || failed "the record was left after it was told"
    ! compgen -G "$WINE_CACHE/Update/private/InstallerProcess-*" >/dev/null ||
        failed "the launcher's folder was left: $(ls "$WINE_CACHE/Update/private")"
    if [[ $installed_version == "$VERSION" ]]; then
        [[ ! -e $WINE_CACHE/Update/private/setup2.0.1.exe ]] || failed "the installed package was left"
    else
        [[ -e $WINE_CACHE/Update/private/setup2.0.1.exe ]] || failed "the package that failed to install is gone"
    fi
}

# An installer that succeeds: the next run reports it installed and clears the disk.
row_installed() {
    last_installation_road 0 installed "$VERSION"
}

# An installer that fails with 3: the next run reports the failure with that code; the package
# stays for another try.
row_failing() {
    last_installation_road 3 installerFailed 1.0.0
}

run_row() {
    ROW=$1
    ROW_DIR=$WORK/rows/$ROW
    rm -rf "$ROW_DIR"
    mkdir -p "$ROW_DIR"
    HOST_LOG=
    local start=$SECONDS status=0
    say "row $ROW"
    ("row_$ROW") || status=$?
    stop_started
    # The prefix is kept for the next rows and runs: the proxy goes with its row.
    if [[ $ROW == proxy && -n ${ROAD_IN_NETWORK_NAMESPACE:-} ]]; then
        set_system_proxy || status=1
    fi
    wineserver -k 2>/dev/null || true
    if ((status == 0)); then
        say "PASS ($ROW) in $((SECONDS - start)) s"
    else
        say "FAIL ($ROW) after $((SECONDS - start)) s"
    fi
    return $status
}

status=0
for row in "${ROWS[@]}"; do
    run_row "$row" || status=1
done
exit $status
