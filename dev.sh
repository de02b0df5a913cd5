#!/usr/bin/env bash
# One entry point for a new machine: installs what is missing, builds, and runs.
#   ./dev.sh test            build and run every test
#   ./dev.sh demo            build and run the whole road (reference server, host, updater)
#   ./dev.sh demo --secure   the same over https with a signed package and the host passing the key
#   ./dev.sh bench           build and run the benchmarks
#   ./dev.sh fuzz [seconds]  run every fuzz target for that long (default 60 s each)
#   ./dev.sh build           only build
#   ./dev.sh wine            run the Windows platform layer's test driver under Wine
#   ./dev.sh package [-DNAME=VALUE]...   the product folder (cmake --install) and its archive
#                            (CPack), with build settings such as -DUPDATER_DEFAULT_ENDPOINT=...
#   ./dev.sh windows [--32] [--sign-pkcs12 FILE [--sign-password-file FILE] [--timestamp URL]]
#                            the Windows product, cross-built, laid out and zipped; 64-bit, or
#                            32-bit with --32 (into build-windows32/); our programs signed when a
#                            PKCS#12 file is given (or UPDATER_SIGN_PKCS12, UPDATER_SIGN_PASSWORD_FILE
#                            or UPDATER_SIGN_PASSWORD, UPDATER_SIGN_TIMESTAMP are set)
# Options: UPDATER_SANITIZE=1 ./dev.sh test   runs the suite under ASan and UBSan
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtdeclarative5-dev libqt5websockets5-dev libqt5svg5-dev qtquickcontrols2-5-dev
    qtbase5-private-dev qtdeclarative5-private-dev
    qttools5-dev qttools5-dev-tools
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
    qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-templates2
    qml-module-qtgraphicaleffects
    libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
    g++-mingw-w64-i686
    xvfb xdotool imagemagick x11-utils
    dbus at-spi2-core python3-pyatspi
    fonts-noto-core fonts-noto-cjk
    curl procps openssl tinyproxy iproute2 python3-cryptography
    clang-format
)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Opt-in: these machines run no 32-bit code, so the driver is a 64-bit Windows build.
WINE_PACKAGES=(wine wine64 g++-mingw-w64-x86-64-win32)
# The Windows product: the posix-thread compilers its Qt was built with (the 32-bit ones come with
# g++-mingw-w64-i686 above), Wine for its road test, osslsigncode to sign our programs.
WINDOWS_PACKAGES=(wine wine64 g++-mingw-w64-x86-64-posix osslsigncode)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]})); then
        echo "dev.sh: installing ${missing[*]}"
        local sudo=""
        [[ $(id -u) -ne 0 ]] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

BUILD_DIR=${BUILD_DIR:-$ROOT/build}
SHARED_WINDOWS_QT_DIR=$ROOT/../shared/windows-qt
SHARED_WINDOWS_QT=$SHARED_WINDOWS_QT_DIR/qt5.15.8-win64-mingw-posix.tar.xz

# The settings of one width of the Windows product: its build folder, its Qt (the shared archive's
# name, the variable that may name another, the folder the recipe builds one in) and its toolchain.
windows_width() {
    if [[ $1 == 32 ]]; then
        WINDOWS_DIR=$ROOT/build-windows32 WINDOWS_QT_NAME=qt5-win32 WINDOWS_QT_VARIABLE=UPDATER_WINDOWS_QT32
        WINDOWS_QT_ARCHIVE=$SHARED_WINDOWS_QT_DIR/qt5.15.8-win32-mingw-posix.tar.xz
        WINDOWS_QT_RECIPE=(--32 "$ROOT/build-windows-qt32")
        WINDOWS_TOOLCHAIN=$ROOT/cmake/mingw-w64-i686-posix.cmake
    else
        WINDOWS_DIR=$ROOT/build-windows WINDOWS_QT_NAME=qt5-win64 WINDOWS_QT_VARIABLE=UPDATER_WINDOWS_QT
        WINDOWS_QT_ARCHIVE=$SHARED_WINDOWS_QT
        WINDOWS_QT_RECIPE=("$ROOT/build-windows-qt")
        WINDOWS_TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64-posix.cmake
    fi
}
windows_width 64

# The Windows Qt: the shared archive unpacked into the Windows build folder (never beside the
# archive, which may be read-only), else the one UPDATER_WINDOWS_QT (UPDATER_WINDOWS_QT32) names,
# else one built here by the project's own recipe. Prints its path.
windows_qt() {
    if [[ -f $WINDOWS_QT_ARCHIVE ]]; then
        local stamp=$WINDOWS_DIR/$WINDOWS_QT_NAME/.unpacked-from
        local id
        id=$(stat -c '%s %Y' "$WINDOWS_QT_ARCHIVE")
        if [[ ! -f $stamp || $(cat "$stamp") != "$id" ]]; then
            echo "dev.sh: unpacking $WINDOWS_QT_ARCHIVE" >&2
            rm -rf "${WINDOWS_DIR:?}/$WINDOWS_QT_NAME"
            mkdir -p "$WINDOWS_DIR"
            tar xJf "$WINDOWS_QT_ARCHIVE" -C "$WINDOWS_DIR"
            echo "$id" >"$stamp"
        fi
        echo "$WINDOWS_DIR/$WINDOWS_QT_NAME"
    elif [[ -n ${!WINDOWS_QT_VARIABLE:-} ]]; then
        echo "${!WINDOWS_QT_VARIABLE}"
    else
        local out=${WINDOWS_QT_RECIPE[-1]}
        if [[ ! -f $out/$WINDOWS_QT_NAME/bin/Qt5Core.dll || ! -f $out/$WINDOWS_QT_NAME/bin/Qt5QuickControls2.dll ]]; then
            echo "dev.sh: no Windows Qt in ../shared/windows-qt/ and $WINDOWS_QT_VARIABLE is not set:" >&2
            echo "dev.sh: building Qt 5.15.8 for Windows from source, which takes about two hours on two cores" >&2
            "$ROOT/tools/windows/build-qt.sh" "${WINDOWS_QT_RECIPE[@]}" >&2
        fi
        echo "$out/$WINDOWS_QT_NAME"
    fi
}

# Cross-builds the product alone (no tests or tools) for Windows into build-windows/ (32-bit:
# build-windows32/). The install signs our programs when UPDATER_SIGN_PKCS12 names a certificate.
build_windows() {
    install_missing "${WINDOWS_PACKAGES[@]}"
    local qt
    qt=$(windows_qt)
    local product=$WINDOWS_DIR/product
    if [[ ! -f $product/build.ninja ]]; then
        cmake -S "$ROOT" -B "$product" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_PREFIX_PATH="$qt" \
            -DQt5LinguistTools_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt5LinguistTools >/dev/null
    fi
    cmake --build "$product" -j"$(nproc)"
    # A fresh folder each time: a file dropped from the install rules must not linger in it.
    rm -rf "$WINDOWS_DIR/Updater" "$WINDOWS_DIR/archive"
    cmake --install "$product" --prefix "$WINDOWS_DIR/Updater" >/dev/null
    (cd "$product" && cpack -B "$WINDOWS_DIR/archive" >/dev/null)
}

build() {
    install_missing
    local extra=()
    if [[ "${UPDATER_SANITIZE:-0}" == 1 ]]; then
        BUILD_DIR=$ROOT/build-asan
        extra+=(-DUPDATER_SANITIZE=ON)
    fi
    # Configured once: the build re-runs CMake by itself when a CMakeLists.txt changes, and a
    # needless configure rewrites the QML cache lists, which rebuilds the dialog library each time.
    if [[ ! -f $BUILD_DIR/build.ninja ]]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
    fi
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}

cmd=${1:-test}
shift || true
case "$cmd" in
    build)
        build
        ;;
    test)
        build
        # With the team's Windows Qt beside the checkout, the suite covers the Windows product too:
        # it is cross-built here and its road runs under Wine (windows_road_under_wine).
        if [[ -f $SHARED_WINDOWS_QT ]]; then
            build_windows
        fi
        if [[ "${UPDATER_SANITIZE:-0}" == 1 ]]; then
            # The program's own crash handler must see fatal signals, as it does in production.
            export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0
            export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        fi
        cd "$BUILD_DIR"
        ctest --output-on-failure -j"$(nproc)" "$@"
        ;;
    demo)
        build
        exec "$ROOT/tools/demo/run-demo.sh" "$BUILD_DIR" "$@"
        ;;
    fuzz)
        install_missing "${FUZZ_PACKAGES[@]}"
        FUZZ_DIR=$ROOT/build-fuzz
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_FUZZ=ON >/dev/null
        targets=$(cd "$ROOT/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
        # shellcheck disable=SC2086
        cmake --build "$FUZZ_DIR" -j"$(nproc)" --target $targets
        seconds=${1:-60}
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
        export LSAN_OPTIONS=suppressions=$ROOT/fuzz/lsan.supp
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        status=0
        for t in $targets; do
            name=${t#fuzz_}
            work=$FUZZ_DIR/corpus/$name
            mkdir -p "$work" "$FUZZ_DIR/findings/$name"
            echo "== $t for ${seconds}s"
            if ! QT_QPA_PLATFORM=offscreen "$FUZZ_DIR/bin/$t" "$work" "$ROOT/fuzz/corpus/$name" \
                -max_total_time="$seconds" -artifact_prefix="$FUZZ_DIR/findings/$name/" -print_final_stats=1 \
                2>"$FUZZ_DIR/$t.log"; then
                echo "$t FOUND A PROBLEM: see $FUZZ_DIR/$t.log and $FUZZ_DIR/findings/$name/"
                status=1
            fi
            grep -E "stat::number_of_executed_units|cov:" "$FUZZ_DIR/$t.log" | tail -2
        done
        exit $status
        ;;
    wine)
        install_missing "${WINE_PACKAGES[@]}"
        mkdir -p "$BUILD_DIR"
        exec "$ROOT/tests/platform/run-under-wine.sh" "$ROOT" "$BUILD_DIR" "$@"
        ;;
    bench)
        build
        exec "$ROOT/bench/run-bench.sh" "$BUILD_DIR" "$@"
        ;;
    package)
        # A build of the product alone: no tests, tools or their dependencies. Build settings come
        # as -D options (./dev.sh package -DUPDATER_DEFAULT_ENDPOINT=https://...). The cache is
        # made afresh each time, so a setting given to an earlier run never slips into this one.
        for option in "$@"; do
            if [[ $option != -D?* ]]; then
                echo "usage: $0 package [-DNAME=VALUE]... ($option is not a -D option)" >&2
                exit 2
            fi
        done
        install_missing
        PACKAGE_DIR=$ROOT/build-package
        rm -f "$PACKAGE_DIR/CMakeCache.txt"
        cmake -S "$ROOT" -B "$PACKAGE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
        cmake --build "$PACKAGE_DIR" -j"$(nproc)"
        rm -rf "$PACKAGE_DIR/Updater"
        cmake --install "$PACKAGE_DIR" --prefix "$PACKAGE_DIR/Updater" --strip >/dev/null
        (cd "$PACKAGE_DIR" && cpack >/dev/null)
        echo "product folder: $PACKAGE_DIR/Updater"
        echo "archive: $(ls "$PACKAGE_DIR"/Updater-*.tar.gz)"
        ;;
    windows)
        while (($#)); do
            case $1 in
                --32) windows_width 32 ;;
                --sign-pkcs12) export UPDATER_SIGN_PKCS12=$(realpath "$2") && shift ;;
                --sign-password-file) export UPDATER_SIGN_PASSWORD_FILE=$(realpath "$2") && shift ;;
                --timestamp) export UPDATER_SIGN_TIMESTAMP=$2 && shift ;;
                *)
                    echo "usage: $0 windows [--32] [--sign-pkcs12 FILE [--sign-password-file FILE] [--timestamp URL]]" >&2
                    exit 2
                    ;;
            esac
            shift
        done
        build_windows
        echo "product folder: $WINDOWS_DIR/Updater"
        echo "archive: $(ls "$WINDOWS_DIR"/archive/Updater-*.zip)"
        if [[ -n ${UPDATER_SIGN_PKCS12:-} ]]; then
            echo "signed: Update.exe, DownLoadProcess.exe, InstallerProcess/InstallationProcess.exe with $UPDATER_SIGN_PKCS12"
        else
            echo "unsigned: no PKCS#12 file given (--sign-pkcs12 or UPDATER_SIGN_PKCS12)"
        fi
        ;;
    *)
        echo "usage: $0 {test|demo|bench|fuzz|build|package|wine|windows}" >&2
        exit 2
        ;;
esac
