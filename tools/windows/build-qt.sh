#!/usr/bin/env bash
# The project's recipe for its Windows Qt: builds Qt 5.15.8 (base, declarative, websockets,
# quickcontrols 1 and 2) and OpenSSL 3.0 for Windows with Debian 12's MinGW-w64 (posix threads)
# and packs the result: for 64-bit Windows qt5.15.8-win64-mingw-posix.tar.xz, which unpacks to
# qt5-win64/; with --32, for 32-bit Windows with i686-w64-mingw32, qt5.15.8-win32-mingw-posix.tar.xz,
# which unpacks to qt5-win32/. The configure options are the ones the team's shared archive was
# made with; keep them the same. The two widths differ only in the settings chosen below, before
# the first step: the compilers, OpenSSL's target, the GCC runtime's name and the archive's.
#   build-qt.sh [--32] OUT_DIR [SOURCE_DIR]
# SOURCE_DIR holds the unpacked sources: qtbase-everywhere-src-5.15.8,
# qtdeclarative-everywhere-src-5.15.8, qtquickcontrols2-everywhere-src-5.15.8, openssl-3.0.N (the
# upstream trees of Debian 12's source packages qtbase-opensource-src, qtdeclarative-opensource-src,
# qtquickcontrols2-opensource-src and openssl), and qtwebsockets and qtquickcontrols as `git archive`
# trees of Qt's v5.15.8-lts-lgpl tags (Debian's archive here does not serve those two). Without
# SOURCE_DIR the Debian ones are fetched with `apt-get source` (deb-src lines needed) into
# OUT_DIR/src, and the two git trees must already be there. Run again after a failure: finished
# steps are kept. Takes about two hours on two cores.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
WIDTH=64
if [[ ${1:-} == --32 ]]; then
  WIDTH=32
  shift
fi
# The settings of each width. The 64-bit ones, put in place of the names in the steps below, give
# the shared recipe's steps word for word (windows_qt_recipe_matches_shared checks it). 32-bit
# MinGW unwinds with DWARF-2, so its GCC runtime has another name.
case $WIDTH in
  64) CROSS=x86_64-w64-mingw32- OPENSSL_TARGET=mingw64 GCC_RUNTIME=libgcc_s_seh-1.dll QT_NAME=qt5-win64 ARCHIVE=qt5.15.8-win64-mingw-posix.tar.xz ;;
  32) CROSS=i686-w64-mingw32- OPENSSL_TARGET=mingw GCC_RUNTIME=libgcc_s_dw2-1.dll QT_NAME=qt5-win32 ARCHIVE=qt5.15.8-win32-mingw-posix.tar.xz ;;
esac
OUT=$(realpath -m "$1")
SRC=$(realpath -m "${2:-$OUT/src}")
if [[ $# -lt 2 ]]; then
  mkdir -p "$SRC" && cd "$SRC"
  for p in qtbase-opensource-src qtdeclarative-opensource-src qtquickcontrols2-opensource-src openssl; do
    ls -d "$SRC"/*"${p%-opensource-src}"* >/dev/null 2>&1 || apt-get source --download-only "$p"
  done
  for f in *.orig.tar.*; do [[ -e $f.unpacked ]] || { tar xf "$f" && touch "$f.unpacked"; }; done
  for m in qtwebsockets qtquickcontrols; do
    [[ -d $SRC/$m ]] || { echo "build-qt.sh: put a git archive of Qt's $m v5.15.8-lts-lgpl in $SRC/$m" >&2; exit 1; }
  done
fi
# The build folders under OUT are of one width: the other width needs an OUT of its own.
if [[ -f $OUT/.width && $(cat "$OUT/.width") != "$WIDTH" ]]; then
  echo "build-qt.sh: $OUT holds a $(cat "$OUT/.width")-bit build; give the $WIDTH-bit one another folder" >&2
  exit 1
fi
mkdir -p "$OUT" && echo "$WIDTH" >"$OUT/.width"
PREFIX="$OUT/$QT_NAME"
JOBS=${JOBS:-2}
export PATH="$OUT/bin-posix:$PATH"
mkdir -p "$OUT/bin-posix" "$PREFIX"
# The posix-thread variants of the MinGW tools, under the plain names Qt's mkspec calls.
for t in gcc g++ c++ cpp; do ln -sf "/usr/bin/${CROSS}${t}-posix" "$OUT/bin-posix/${CROSS}${t}"; done

step() { echo "=== $(date +%T) $*"; }

step openssl
if [ ! -f "$PREFIX/lib/libcrypto.dll.a" ]; then
  cd "$(ls -d "$SRC"/openssl-3.0.* | tail -1)"
  ./Configure $OPENSSL_TARGET --cross-compile-prefix=$CROSS --prefix="$PREFIX" --libdir=lib shared no-tests
  make -j"$JOBS" >/dev/null
  make install_sw >/dev/null
fi

step qtbase
# Debian's source leaves out Qt's copy of the tablet interface headers; the Windows plugin needs
# their declarations to compile (the driver DLL is loaded at run time only where it exists).
mkdir -p "$SRC/qtbase-everywhere-src-5.15.8/src/3rdparty/wintab"
cp -n "$HERE/wintab/wintab.h" "$HERE/wintab/pktdef.h" "$SRC/qtbase-everywhere-src-5.15.8/src/3rdparty/wintab/"
mkdir -p "$OUT/b/qtbase" && cd "$OUT/b/qtbase"
if [ ! -f "$PREFIX/bin/Qt5Core.dll" ]; then
  [ -f Makefile ] || OPENSSL_LIBS="-L$PREFIX/lib -lssl -lcrypto" "$SRC/qtbase-everywhere-src-5.15.8/configure" \
    -xplatform win32-g++ -device-option CROSS_COMPILE=$CROSS -prefix "$PREFIX" \
    -opensource -confirm-license -release -shared -nomake examples -nomake tests \
    -no-dbus -no-icu -no-fontconfig -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
    -openssl-linked -I "$PREFIX/include" -opengl desktop \
    -no-sql-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql
  make -j"$JOBS" >/dev/null
  make install >/dev/null
fi

# A module taken from a git archive has no pre-generated headers; a .git marker makes qmake
# generate them, as it does in a clone.
for m in qtwebsockets qtquickcontrols; do [ -e "$SRC/$m/.git" ] || touch "$SRC/$m/.git"; done

for m in qtdeclarative-everywhere-src-5.15.8 qtwebsockets qtquickcontrols qtquickcontrols2-everywhere-src-5.15.8; do
  step "$m"
  mkdir -p "$OUT/b/$m" && cd "$OUT/b/$m"
  if [ ! -f .installed ]; then
    # The Direct3D 12 scene graph needs Microsoft's shader compiler (fxc.exe), which no Linux host has.
    opts=(); [ "$m" = qtdeclarative-everywhere-src-5.15.8 ] && opts=(-- -no-feature-d3d12)
    [ -f Makefile ] || "$PREFIX/bin/qmake" "$SRC/$m" "${opts[@]}" >/dev/null
    make -j"$JOBS" >/dev/null
    make install >/dev/null
    touch .installed
  fi
done

step "runtime DLLs"
for f in $GCC_RUNTIME libstdc++-6.dll libwinpthread-1.dll; do
  cp "$(${CROSS}g++ -print-file-name=$f)" "$PREFIX/bin/"
done

step strip
# Release DLLs and programs keep their symbol tables; nothing here debugs with them.
find "$PREFIX" \( -name '*.dll' -o -name '*.exe' \) -exec ${CROSS}strip --strip-unneeded {} +
# The static OpenSSL libraries would let a program link OpenSSL in by accident; Qt loads the DLLs.
rm -f "$PREFIX/lib/libcrypto.a" "$PREFIX/lib/libssl.a"

step pack
cd "$OUT" && tar cJf $ARCHIVE $QT_NAME
ls -la "$OUT/$ARCHIVE"
step done
