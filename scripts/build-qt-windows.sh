#!/bin/sh
# Builds the part of Qt that the window needs (qtbase: Core, Gui, Widgets,
# Network for its local sockets, and the "windows" platform plugin, which the
# program links in) for 64-bit
# Windows, static, from Debian's own source package of the Qt that is
# installed here, with the installed Qt's tools (moc, rcc, uic) as the host
# tools.
#
#   scripts/build-qt-windows.sh DIR
#
# DIR/apt      an apt configuration of our own (a deb-src line for each Debian
#              suite this machine uses, its own lists and cache): the
#              machine's apt configuration is left alone
# DIR/src      the unpacked source package
# DIR/build    the build tree
# DIR/install  the finished Qt, with lib/cmake/Qt6/qt.toolchain.cmake
#
# A second run with the same Qt version and options does nothing.
set -eu
. "$(dirname "$0")/source-apt.sh"

dir=${1:?usage: build-qt-windows.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The source package of the installed Qt: same version, so that the host
# tools and the libraries agree.
package=qt6-base
version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "qt6-base-dev is not installed (make deps installs it)" >&2
  exit 1
fi
upstream=${version%%+*}

# What the window needs and little else: Network only for its local sockets
# (a second start hands its file to the first, ui/instance_link.h), without
# TLS; no SQL, D-Bus, OpenGL, printing, test library or ICU; the third-party libraries that Gui needs
# (zlib, PCRE2, libpng, FreeType, HarfBuzz) come from Qt's own copies. No
# tablet events: their Windows part needs the Wintab header, which Debian's
# source package leaves out (its licence allows no changes). Direct2D stays
# on: without it Qt 6.4's Gui leaves out a font database that its windows
# plugin still asks for.
options="-DCMAKE_BUILD_TYPE=Release
-DBUILD_SHARED_LIBS=OFF
-DQT_BUILD_EXAMPLES=OFF
-DQT_BUILD_TESTS=OFF
-DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_network=ON
-DFEATURE_ssl=OFF
-DFEATURE_schannel=OFF
-DFEATURE_sql=OFF
-DFEATURE_dbus=OFF
-DFEATURE_xml=OFF
-DFEATURE_concurrent=OFF
-DFEATURE_testlib=OFF
-DFEATURE_printsupport=OFF
-DFEATURE_opengl=OFF
-DFEATURE_dynamicgl=OFF
-DFEATURE_tabletevent=OFF
-DFEATURE_vulkan=OFF
-DFEATURE_icu=OFF
-DFEATURE_jpeg=OFF
-DFEATURE_zstd=OFF
-DFEATURE_androiddeployqt=OFF
-DFEATURE_system_zlib=OFF
-DFEATURE_system_pcre2=OFF
-DFEATURE_system_png=OFF
-DFEATURE_system_freetype=OFF
-DFEATURE_system_harfbuzz=OFF
-DFEATURE_system_doubleconversion=OFF"

stamp="$dir/install/korvend-qt.stamp"
wanted=$(printf '%s %s\n%s\n' "$package" "$version" "$options")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "Qt $upstream for Windows is up to date in $dir/install"
  exit 0
fi

mkdir -p "$dir/logs"
started=$(date +%s)

# Runs a step with its output in a log; on failure shows the log's end.
step() {
  name=$1
  shift
  echo "== Qt for Windows: $name"
  if ! "$@" >"$dir/logs/$name.log" 2>&1; then
    tail -n 40 "$dir/logs/$name.log" >&2
    echo "Qt for Windows: step \"$name\" failed; the whole log is $dir/logs/$name.log" >&2
    exit 1
  fi
}

# --- The source package ------------------------------------------------------
src="$dir/src/qtbase"
if [ ! -f "$src/.unpacked-$version" ]; then
  apt_dir="$dir/apt"
  source_apt_config "$apt_dir" "$package"
  step apt-update env APT_CONFIG="$apt_dir/apt.conf" apt-get update
  rm -rf "$dir/src"
  mkdir -p "$dir/src"
  step apt-source sh -c "cd '$dir/src' && env APT_CONFIG='$apt_dir/apt.conf' \
    apt-get source --download-only '$package=$version'"
  step unpack sh -c "cd '$dir/src' && dpkg-source -x ${package}_${version#*:}.dsc qtbase"
  touch "$src/.unpacked-$version"
fi

# --- Configure, build, install -------------------------------------------------
build="$dir/build"
# Qt's own sources are built with a plain mingw-w64 set-up (the program's
# toolchain file adds definitions and link flags meant for the program).
toolchain="$dir/mingw-w64-toolchain.cmake"
cat >"$toolchain.new" <<'END'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
END
# Rewritten only when it changes, so that the build tree stays valid.
if cmp -s "$toolchain.new" "$toolchain"; then rm "$toolchain.new"; else mv "$toolchain.new" "$toolchain"; fi
if [ ! -f "$build/korvend-options" ] || [ "$(cat "$build/korvend-options")" != "$wanted" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  # shellcheck disable=SC2086
  step configure cmake -G Ninja -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$dir/install" \
    $options
  printf '%s\n' "$wanted" >"$build/korvend-options"
fi
step build cmake --build "$build" --parallel "$jobs"
rm -rf "$dir/install"
step install cmake --install "$build"
printf '%s\n' "$wanted" >"$stamp"

echo "Qt $upstream for Windows built into $dir/install in $(($(date +%s) - started)) s ($jobs jobs)"
