#!/usr/bin/env bash
# The whole road of one update, for a new user: a folder laid out like an installation, a fresh
# installer package and its description on the reference server, the try-out host and the real
# updater. With a display the dialogs open there for you to click; without one they run in a
# virtual display, are clicked through as a person would, and each one is kept as a PNG. Without
# a display two short roads follow the update: a package address that answers 404 (the retry
# box) and a server with no update (the latest-version tip).
#
#   tools/demo/run-demo.sh BUILD_DIR [--headless] [--secure] [--output DIR]
#
#   --headless     use a virtual display even when there is a real one
#   --secure       https with a demo certificate authority and a signed package, the host passing
#                  the public key (needs root or user namespaces: see below)
#   --output DIR   where the screenshots, the logs and the demo's folders go (default:
#                  demo-output/ at the top of the source tree); its earlier content is replaced
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
FIXTURES=$HERE/fixtures
VERSION=2.0.1
# The package carries this much payload and the server sends it at this rate, so that the
# progress box stays on screen for about three seconds with a percentage and a time remaining.
PAYLOAD_BYTES=$((3 * 1024 * 1024))
RATE=$((1024 * 1024))

usage() {
    sed -n '/^#   tools\/demo\/run-demo.sh/,/^set /{/^#/s/^# \{0,1\}//p}' "$0" >&2
    exit 2
}

(($# >= 1)) || usage
[[ -d $1 ]] || usage
BUILD_DIR=$(cd "$1" && pwd)
shift
BIN=$BUILD_DIR/bin
OUT=$ROOT/demo-output
HEADLESS=0
SECURE=0
while (($#)); do
    case $1 in
    --headless) HEADLESS=1 ;;
    --secure) SECURE=1 ;;
    --output)
        (($# >= 2)) || usage
        OUT=$2
        shift
        ;;
    *) usage ;;
    esac
    shift
done

say() { printf 'demo: %s\n' "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

# Polls a command for up to $1 seconds.
wait_until() {
    local timeout=$1
    shift
    local end=$((SECONDS + timeout))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

SERVER_PID=
HOST_PID=
XVFB_PID=
stop_process() {
    local pid=$1
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
cleanup() {
    stop_process "$HOST_PID"
    stop_process "$SERVER_PID"
    stop_process "$XVFB_PID"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for program in Update DownLoadProcess.exe InstallerProcess/InstallationProcess.exe update-server update-host; do
    [[ -x $BIN/$program ]] || fail "$BIN/$program is missing; build the project first (./dev.sh build)"
done
for tool in curl md5sum; do
    command -v "$tool" >/dev/null || fail "$tool is needed"
done

# --- The demo's own folders: nothing of the user's HOME, settings, caches or temp is touched.
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
WORK=$OUT/work
rm -rf "$WORK" "$OUT"/*.png "$OUT"/*.log "$OUT"/installed.txt
INSTALL=$WORK/installation
mkdir -p "$INSTALL" "$WORK"/{home,config,cache,data,runtime,tmp,packages,product}
chmod 700 "$WORK/runtime"
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache XDG_DATA_HOME=$WORK/data
export XDG_RUNTIME_DIR=$WORK/runtime TMPDIR=$WORK/tmp
# The package and the product stand-in write their notes here.
export DEMO_OUTPUT=$OUT

# --- An installation: the updater with the download worker beside it and the launcher's folder.
cp "$BIN/Update" "$BIN/DownLoadProcess.exe" "$INSTALL/"
cp -r "$BIN/InstallerProcess" "$INSTALL/"
PRODUCT=$WORK/product/Product
cp "$FIXTURES/product.sh" "$PRODUCT"
chmod +x "$PRODUCT"
say "installation folder: $INSTALL"

# --- A fresh package and the description that offers it: the script, the moment it was made, and
# its payload (the script exits before it).
PACKAGE=$WORK/packages/setup.exe
{
    cat "$FIXTURES/setup.sh"
    printf '# made %s\n' "$(date '+%Y-%m-%d %H:%M:%S.%N')"
    head -c "$PAYLOAD_BYTES" /dev/urandom
} >"$PACKAGE"
PACKAGE_MD5=$(md5sum "$PACKAGE" | cut -d' ' -f1)
sed -e "s/@MD5@/$PACKAGE_MD5/" -e "s/@VERSION@/$VERSION/g" -e "s/@DATE@/$(date +%F)/" \
    "$FIXTURES/description.json" >"$WORK/description.json"
say "package: $PACKAGE ($(stat -c %s "$PACKAGE") bytes, MD5 $PACKAGE_MD5), version $VERSION"

TLS_OPTIONS=()
CURL_TLS=()
PUBLIC_KEY_OPTIONS=()
TRUSTING=()
if ((SECURE)); then
    [[ -x $BIN/update-release ]] || fail "$BIN/update-release is missing; build the project first"
    command -v openssl >/dev/null || fail "openssl is needed for --secure"
    # A certificate authority of the demo's own, and the server's certificate for 127.0.0.1.
    TLS=$WORK/tls
    mkdir -p "$TLS/trusted"
    EC=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${EC[@]}" -keyout "$TLS/ca.key" -out "$TLS/ca.pem" -days 2 -subj "/CN=Demo CA" 2>/dev/null
    openssl req "${EC[@]}" -keyout "$TLS/server.key" -out "$TLS/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >"$TLS/server.cnf"
    openssl x509 -req -in "$TLS/server.csr" -CA "$TLS/ca.pem" -CAkey "$TLS/ca.key" -CAcreateserial \
        -out "$TLS/server.pem" -days 2 -extfile "$TLS/server.cnf" 2>/dev/null
    cp "$TLS/ca.pem" "$TLS/trusted/"
    openssl rehash "$TLS/trusted"
    TLS_OPTIONS=(--tls-cert "$TLS/server.pem" --tls-key "$TLS/server.key")
    CURL_TLS=(--cacert "$TLS/ca.pem")
    # The publisher's key; each road's reply is signed with it once the server's address is known,
    # since the signed description names the package's address itself.
    PUBLIC_KEY=$("$BIN/update-release" --generate-key "$WORK/release-keys" 2>/dev/null)
    PUBLIC_KEY_OPTIONS=(--public-key "$PUBLIC_KEY")
    sed -n 's/.*"What.s News": "\(.*\)"$/\1/p' "$WORK/description.json" | sed "s/@VERSION@/$VERSION/g" |
        sed 's/\\n/\n/g' >"$WORK/notes.txt"
    # The updater trusts the system's authorities only, and Qt reads them from /etc/ssl/certs
    # whatever SSL_CERT_FILE says. The host and the updater therefore run in a private mount
    # namespace where that folder holds the demo's authority; the machine's store stays as it is.
    unshare_mode=-m
    (($(id -u) == 0)) || unshare_mode=-Urm
    unshare "$unshare_mode" true 2>/dev/null || fail "--secure needs root or user namespaces (unshare $unshare_mode)"
    TRUSTING=(unshare "$unshare_mode" sh -c 'mount --bind "$1" /etc/ssl/certs || exit 125; shift; exec "$@"' sh
        "$TLS/trusted")
    say "secure road: https with the demo authority, signed descriptions, public key $PUBLIC_KEY"
fi

# --- The complete signed reply for version $2 at address $3, written to $1 (secure road only);
# further options go to update-release (--no-update).
sign_reply() {
    local out=$1 version=$2 url=$3
    shift 3
    "$BIN/update-release" --package "$PACKAGE" --version "$version" --url "$url" --pid 2834 --platform win \
        --expires-in 30 --notes "$WORK/notes.txt" --key "$WORK/release-keys/package-signing.key" "$@" >"$out" ||
        fail "update-release could not sign the reply"
}

# --- The reference server, writing its request log to $1, with the options that follow.
SERVER_URL=
start_server() {
    local log=$1 port
    shift
    : >"$log"
    "$BIN/update-server" --port 0 --packages "$WORK/packages" "${TLS_OPTIONS[@]}" "$@" >"$log" 2>&1 &
    SERVER_PID=$!
    wait_until 10 grep -q '^listening on ' "$log" || fail "the update server did not start: $log"
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
    SERVER_URL=http://127.0.0.1:$port
    ((SECURE)) && SERVER_URL=https://127.0.0.1:$port
    return 0
}

# For the update, the answer to the query is held back 2 s so that the busy box is seen, and the
# package goes out at $RATE bytes a second so that the download is seen under way.
start_server "$OUT/server.log" --description "$WORK/description.json" --fault-path /update --delay 2000 \
    --rate "$RATE"
# The server reads the description for every request: the signed one is in place before the query.
((SECURE)) && sign_reply "$WORK/description.json" "$VERSION" "$SERVER_URL/packages/setup.exe"
say "update server: $SERVER_URL (package at $RATE bytes a second)"

# One query by hand, signed the way the updater signs it, to show what the updater will be told.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
KEY=$(cache_value UPDATER_SIGNING_KEY)
WORD=$(cache_value UPDATER_ORGANIZATION_WORD)
[[ $KEY =~ ^(.*)%[0-9]+(.*)$ ]] && KEY=${BASH_REMATCH[1]}$WORD${BASH_REMATCH[2]}
QUERY="a=u&lang=en&pid=2834&platform=win&v=1.0.0"
VERIFY=$(printf '%s&key=%s' "$QUERY" "$KEY" | md5sum | cut -d' ' -f1)
say "the server's answer to the updater's query:"
curl -fsS "${CURL_TLS[@]}" "$SERVER_URL/update?&$QUERY&verify=$VERIFY" | sed 's/^/    /'
echo

LAUNCHER_LOGS=$WORK/cache/InstallationProcess/log/InstallationProcess
UPDATER_LOGS=$WORK/cache/Update/log/Update
launcher_exit_code() {
    local logs=("$LAUNCHER_LOGS"/*.log)
    [[ -e ${logs[0]} ]] || return 0
    sed -n 's/.*InstallationProcess ends with exit code \([0-9]*\).*/\1/p' "${logs[@]}" | tail -n 1
}

# Ends one road: stops what is left of it and notes the exit codes of its update-host (the
# updater's, $2) and its update-server under the road's name $1.
ROADS=()
ROADS_OK=1
end_road() {
    local name=$1 host_rc=$2 server_rc
    stop_process "$HOST_PID"
    HOST_PID=
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    server_rc=0
    wait "$SERVER_PID" || server_rc=$?
    SERVER_PID=
    ROADS+=("$name: update-host (the updater's) $host_rc, update-server $server_rc")
    [[ $host_rc == 0 && $server_rc == 0 ]] || ROADS_OK=0
}

# Says what happened and where everything is. Succeeds when every piece that ran ended with 0
# and, with $1 = install, the package ran.
finish() {
    local expect=${1:-} launcher_rc road
    launcher_rc=$(launcher_exit_code)
    echo
    say "exit codes:"
    for road in "${ROADS[@]}"; do
        say "  $road"
    done
    say "  InstallationProcess ${launcher_rc:-not run}"
    if [[ -s $OUT/installed.txt ]]; then
        say "the package ran: $OUT/installed.txt"
        sed 's/^/    /' "$OUT/installed.txt"
    else
        say "the package did not run (no $OUT/installed.txt)"
    fi
    [[ -s $OUT/product.log ]] && say "the product was started again: $OUT/product.log"
    local shots=("$OUT"/*.png)
    [[ -e ${shots[0]} ]] && say "screenshots: ${shots[*]}"
    local logs=("$OUT"/host*.log)
    say "host's message log: ${logs[*]}"
    logs=("$OUT"/server*.log)
    say "server's request log: ${logs[*]}"
    say "updater's log: $UPDATER_LOGS/"
    say "launcher's log: $LAUNCHER_LOGS/"
    ((ROADS_OK)) && [[ ${launcher_rc:-0} == 0 ]] && [[ $expect != install || -s $OUT/installed.txt ]]
}

# --- A display: the user's, or a virtual one.
if ((HEADLESS == 0)) && [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
    MODE=interactive
else
    MODE=headless
    for tool in Xvfb xdotool import; do
        command -v "$tool" >/dev/null || fail "$tool is needed to run the dialogs without a display"
    done
    # Xvfb picks a free display number itself and writes it to descriptor 3. -noreset: a server
    # that resets when its last client leaves refuses a program that connects during the reset.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    wait_until 10 test -s "$WORK/display" || fail "Xvfb did not start: $WORK/xvfb.log"
    DISPLAY=:$(head -n 1 "$WORK/display")
    export DISPLAY
    say "virtual display $DISPLAY"
fi
export QT_QPA_PLATFORM=xcb

# --- The host starts the updater and tells it where to look; its messages go to $1.
HOST_LOG=
start_host() {
    HOST_LOG=$1
    : >"$HOST_LOG"
    "${TRUSTING[@]}" "$BIN/update-host" --updater "$INSTALL/Update" --server "$SERVER_URL/update" \
        --exe-path "$PRODUCT" --visible-check --install-timeout 10000 "${PUBLIC_KEY_OPTIONS[@]}" \
        >"$HOST_LOG" 2>&1 &
    HOST_PID=$!
    wait_until 10 grep -q '(pid [0-9]*)' "$HOST_LOG" || fail "update-host did not start the updater: $HOST_LOG"
    UPDATER_PID=$(sed -n 's/.*(pid \([0-9]*\)).*/\1/p' "$HOST_LOG" | head -n 1)
}
start_host "$OUT/host.log"

# Waits up to $1 seconds for update-host to end and keeps its exit code, the updater's.
HOST_RC=
wait_for_host() {
    wait_until "$1" bash -c "! kill -0 $HOST_PID 2>/dev/null" || return 1
    HOST_RC=0
    wait "$HOST_PID" || HOST_RC=$?
    HOST_PID=
}

if [[ $MODE == interactive ]]; then
    say "The dialogs open on $DISPLAY: press \"Update\", then \"Continue\" (any other way out is fine too)."
    say "The host's messages follow as they come; Ctrl-C stops the demo."
    tail -n +1 -f "$OUT/host.log" --pid "$HOST_PID" |
        grep --line-buffered -E '^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} ' | sed -u 's/^/    /' &
    wait_for_host 3600 || fail "the updater was still running after an hour"
    end_road update "$HOST_RC"
    finish
    exit
fi

# --- Headless: find each dialog of the updater, keep its picture, click on as a person would.
DIALOG_ID=
DIALOG_X=
DIALOG_Y=
# Waits for a visible window of the updater of the given size (the dialog's content plus its
# 5-pixel shadow margin on each side), other than the window $4, and titled $5 when given (a
# dialog's title is its first line).
find_dialog() {
    local width=$1 height=$2 timeout=$3 exclude=${4:-} title=${5:-} end=$((SECONDS + $3)) id key value x y w h
    while ((SECONDS < end)); do
        for id in $(xdotool search --onlyvisible --pid "$UPDATER_PID" 2>/dev/null || true); do
            [[ $id == "$exclude" ]] && continue
            [[ -z $title || $(xdotool getwindowname "$id" 2>/dev/null) == "$title" ]] || continue
            x='' y='' w='' h=''
            while IFS='=' read -r key value; do
                case $key in
                X) x=$value ;;
                Y) y=$value ;;
                WIDTH) w=$value ;;
                HEIGHT) h=$value ;;
                esac
            done < <(xdotool getwindowgeometry --shell "$id" 2>/dev/null || true)
            if [[ $w == "$width" && $h == "$height" ]]; then
                DIALOG_ID=$id DIALOG_X=$x DIALOG_Y=$y
                return 0
            fi
        done
        kill -0 "$UPDATER_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Keeps the picture of the dialog just found, once it has had the time to paint itself.
shot() {
    local name=$1 width=$2 height=$3
    sleep 0.8
    import -window root -crop "${width}x${height}+${DIALOG_X}+${DIALOG_Y}" +repage "$OUT/$name.png"
    say "  $name.png"
}

# Clicks at a point of the dialog's content (the QML document), which starts 5 pixels inside.
click() {
    local x=$((DIALOG_X + 5 + $1)) y=$((DIALOG_Y + 5 + $2))
    # No --sync: this xdotool's --sync waits for the pointer to change place and never returns
    # when it already rests there, as it does where the last road clicked the same button.
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool click 1
}

dialog_missing() {
    import -window root "$OUT/failure.png" 2>/dev/null || true
    say "the screen at that moment: $OUT/failure.png; the host's messages:"
    sed 's/^/    /' "$HOST_LOG"
    fail "$1"
}

# What a picture of the progress box shows, read from its pixels in the colours of update-host's
# built-in look (dialog #2E2F30) and the English texts: the bar's percentage (bar_percent, from
# progress-bar.sh) and the words of the time line.
source "$HERE/progress-bar.sh"

# The number of words on the time line below the bar (rows 123 to 136): "Time remaining :" alone
# is three, so more means the updater has put a time there (it does once a second has passed). Words are runs of inked columns
# apart by three or more blank ones, a space being wider than the gap between two letters.
time_line_words() {
    convert "$1" -crop 460x14+35+123 +repage -depth 8 txt:- | awk '
        NR > 1 { split($1, at, /[,:]/); if ($3 != "#2E2F30") ink[at[1]] = 1 }
        END {
            gap = 3
            for (x = 0; x < 460; x++) {
                if (x in ink) { if (gap >= 3) words++; gap = 0 } else gap++
            }
            print words + 0
        }'
}

# Keeps the picture of the progress box once it shows the download well under way: a percentage
# between 25 and 85 and a time remaining. Takes pictures until one does, while the box is there.
shot_progress() {
    local name=$1 box=$DIALOG_ID end=$((SECONDS + 20)) picture=$WORK/progress.png percent words visible
    while ((SECONDS < end)); do
        sleep 0.2
        visible=$(xdotool search --onlyvisible --pid "$UPDATER_PID" 2>/dev/null || true)
        [[ $'\n'$visible$'\n' == *$'\n'$box$'\n'* ]] || return 1
        import -window root -crop "530x210+${DIALOG_X}+${DIALOG_Y}" +repage "$picture"
        percent=$(bar_percent "$picture")
        words=$(time_line_words "$picture")
        if [[ -n $percent ]] && ((percent >= 25 && percent <= 85 && words > 3)); then
            mv "$picture" "$OUT/$name.png"
            say "  $name.png (the bar at $percent %, a time remaining shown)"
            return 0
        fi
    done
    return 1
}

# Buttons are 120 x 30, 30 px above the bottom; their centres lie 45 px above it, and 90 px left
# of the right edge (110 in the update box) or 90 px right of the left edge (110 in the update box).
say "clicking through the dialogs:"
find_dialog 530 210 15 || dialog_missing "the busy box did not appear"
shot 01-checking 530 210

find_dialog 670 430 20 || dialog_missing "the update box did not appear"
shot 02-update-available 670 430
click $((660 - 110)) $((420 - 45))

find_dialog 530 210 15 || dialog_missing "the progress box did not appear"
PROGRESS_ID=$DIALOG_ID
shot_progress 03-downloading || dialog_missing "no picture of the progress box showed the download under way"

find_dialog 530 210 30 "$PROGRESS_ID" || dialog_missing "the completion box did not appear"
shot 04-download-complete 530 210
click $((520 - 90)) $((200 - 45))

wait_for_host 30 || dialog_missing "the updater did not end after \"Continue\""
wait_until 15 test -s "$OUT/installed.txt" || true
wait_until 5 test -s "$OUT/product.log" || true
say "the host's messages (the updater's own output is in host.log too):"
grep -E '^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} ' "$OUT/host.log" | sed 's/^/    /'
end_road update "$HOST_RC"

# --- A second road: version 2.0.2 is offered at an address that answers 404, so the download
# fails at once and the retry box comes; "Quit" ends the run.
echo
say "a package address that answers 404:"
sed -e 's#/packages/setup\.exe#/packages/missing.exe#' -e "s/$VERSION/2.0.2/g" "$WORK/description.json" \
    >"$WORK/description-missing.json"
start_server "$OUT/server-download-failed.log" --description "$WORK/description-missing.json"
((SECURE)) && sign_reply "$WORK/description-missing.json" 2.0.2 "$SERVER_URL/packages/missing.exe"
start_host "$OUT/host-download-failed.log"
find_dialog 670 430 20 || dialog_missing "the update box did not appear"
# A person sees the box before pressing "Update"; so does the click, once the box has painted.
sleep 0.8
click $((660 - 110)) $((420 - 45))
find_dialog 530 210 15 "" "Download failed!" || dialog_missing "the retry box did not appear"
shot 05-download-failed 530 210
click $((520 - 90)) $((200 - 45))
wait_for_host 30 || dialog_missing "the updater did not end after \"Quit\""
end_road download-failed "$HOST_RC"

# --- A third road: the server has no update, and the check the user asked for says so.
echo
say "a server with no update:"
# With a key, "no update" still carries a signed, fresh description, or the updater refuses it.
LATEST_OPTIONS=()
if ((SECURE)); then
    sign_reply "$WORK/latest-envelope.json" "$VERSION" "https://127.0.0.1/packages/setup.exe" --no-update
    LATEST_OPTIONS=(--signed-description "$WORK/latest-envelope.json")
fi
start_server "$OUT/server-latest.log" "${LATEST_OPTIONS[@]}"
start_host "$OUT/host-latest.log"
find_dialog 530 210 20 || dialog_missing "the latest-version tip did not appear"
shot 06-latest-version 530 210
click $((520 - 90)) $((200 - 45))
wait_for_host 30 || dialog_missing "the updater did not end after \"OK\""
end_road latest "$HOST_RC"

finish install
