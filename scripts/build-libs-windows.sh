#!/bin/sh
# Builds the libraries that read spreadsheets for 64-bit Windows, static,
# from Debian's own source packages of the versions installed here (so that
# the Linux and the Windows program read with the same code):
#
#   expat   (streaming XML; CMake)       the version of libexpat1-dev
#   libzip  (zip archives; CMake)        the version of libzip-dev, against
#                                        zlib from libz-mingw-w64-dev
#   FreeXL  (.xls, BIFF; autotools)      the version of libfreexl-dev, against
#                                        our iconv over the system's code
#                                        pages (cmake/win-iconv), with our
#                                        change for damaged files
#                                        (cmake/freexl-damaged-files.patch)
#
#   scripts/build-libs-windows.sh DIR
#
# DIR/apt      an apt configuration of our own (a deb-src line for each Debian
#              suite this machine uses, its own lists and cache): the
#              machine's apt configuration is left alone
# DIR/src      the unpacked source packages
# DIR/build    the build trees
# DIR/install  include/ and lib/: libexpat.a, libzip.a, libfreexl.a,
#              libkorvend_iconv.a (what -DKORVEND_WIN_LIBS names; see
#              cmake/spreadsheet-libs.cmake)
# DIR/logs     each step's output
#
# A second run with the same versions, options and iconv sources does
# nothing. Fails (with the end of the failing step's log) when a package is
# not installed here, the sources cannot be fetched or a build fails.
set -eu
. "$(dirname "$0")/source-apt.sh"

dir=${1:?usage: build-libs-windows.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
project=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
triplet=x86_64-w64-mingw32
mingw_root=/usr/$triplet

# The version of the source package of an installed package (without a
# binary rebuild's +bN), or a failure that names the package.
installed_version() {
  v=$(dpkg-query -W -f='${Status} ${source:Version}' "$1" 2>/dev/null || true)
  case $v in
    "install ok installed "*) echo "${v#install ok installed }" ;;
    *) echo "$1 is not installed (make deps installs it)" >&2; return 1 ;;
  esac
}
expat_version=$(installed_version libexpat1-dev)
zip_version=$(installed_version libzip-dev)
freexl_version=$(installed_version libfreexl-dev)
zlib_version=$(installed_version libz-mingw-w64-dev)

# What each library is built with; see the README (Windows build).
# expat: the library alone.
expat_options="-DEXPAT_SHARED_LIBS=OFF
-DEXPAT_BUILD_TOOLS=OFF
-DEXPAT_BUILD_EXAMPLES=OFF
-DEXPAT_BUILD_TESTS=OFF
-DEXPAT_BUILD_DOCS=OFF
-DEXPAT_BUILD_FUZZERS=OFF
-DEXPAT_BUILD_PKGCONFIG=OFF"
# libzip: deflate (zlib) and stored entries only, which is what spreadsheet
# files use; no bzip2, xz or encryption (no crypto library at all, Windows's
# included), no tools, tests, examples or manual pages.
zip_options="-DBUILD_SHARED_LIBS=OFF
-DENABLE_BZIP2=OFF
-DENABLE_LZMA=OFF
-DENABLE_ZSTD=OFF
-DENABLE_COMMONCRYPTO=OFF
-DENABLE_GNUTLS=OFF
-DENABLE_MBEDTLS=OFF
-DENABLE_OPENSSL=OFF
-DENABLE_WINDOWS_CRYPTO=OFF
-DBUILD_TOOLS=OFF
-DBUILD_REGRESS=OFF
-DBUILD_EXAMPLES=OFF
-DBUILD_DOC=OFF"
# FreeXL: the library alone (its tests and examples are not built).
freexl_options="--disable-shared --enable-static"

iconv_sources="$project/cmake/win-iconv/iconv.h $project/cmake/win-iconv/localcharset.h
$project/cmake/win-iconv/iconv_win.c"
# shellcheck disable=SC2086
iconv_sum=$(cat $iconv_sources | sha256sum | cut -d' ' -f1)
freexl_patch="$project/cmake/freexl-damaged-files.patch"
patch_sum=$(sha256sum <"$freexl_patch" | cut -d' ' -f1)

stamp="$dir/install/korvend-libs.stamp"
wanted=$(printf 'expat %s\n%s\nlibzip %s\n%s\nfreexl %s\n%s\npatch %s\nzlib %s\niconv %s\n' \
  "$expat_version" "$expat_options" "$zip_version" "$zip_options" \
  "$freexl_version" "$freexl_options" "$patch_sum" "$zlib_version" "$iconv_sum")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "The spreadsheet libraries for Windows are up to date in $dir/install"
  exit 0
fi
if [ ! -f "$mingw_root/lib/libz.a" ]; then
  echo "No $mingw_root/lib/libz.a (Debian: libz-mingw-w64-dev; make deps installs it)" >&2
  exit 1
fi

mkdir -p "$dir/logs"
started=$(date +%s)

# Runs a step with its output in a log; on failure shows the log's end.
# (sh has no local variables: the names here are the step's own.)
step() {
  step_name=$1
  shift
  echo "== Spreadsheet libraries for Windows: $step_name"
  if ! "$@" >"$dir/logs/$step_name.log" 2>&1; then
    tail -n 40 "$dir/logs/$step_name.log" >&2
    echo "Spreadsheet libraries for Windows: step \"$step_name\" failed; the whole log is $dir/logs/$step_name.log" >&2
    exit 1
  fi
}

# --- The source packages -----------------------------------------------------
apt_ready=""
apt_dir="$dir/apt"
apt_setup() {
  [ -n "$apt_ready" ] && return 0
  source_apt_config "$apt_dir" "the libraries"
  step apt-update env APT_CONFIG="$apt_dir/apt.conf" apt-get update
  apt_ready=1
}

# Fetches and unpacks source package $1 at version $2 into DIR/src/$1 (once
# for each version).
fetch_source() {
  package=$1
  version=$2
  if [ -f "$dir/src/$package/.unpacked-$version" ]; then return 0; fi
  apt_setup
  rm -rf "$dir/src/$package" "$dir/src/$package.download"
  mkdir -p "$dir/src/$package.download"
  step "$package-source" sh -c "cd '$dir/src/$package.download' && env APT_CONFIG='$apt_dir/apt.conf' \
    apt-get source --download-only '$package=$version' && \
    dpkg-source -x ${package}_${version#*:}.dsc '$dir/src/$package'"
  rm -rf "$dir/src/$package.download"
  touch "$dir/src/$package/.unpacked-$version"
}
fetch_source expat "$expat_version"
fetch_source libzip "$zip_version"
# FreeXL's source is patched once; unpacked before with another patch (or
# none), it is unpacked again.
if [ ! -f "$dir/src/freexl/.patched-$patch_sum" ]; then
  rm -f "$dir/src/freexl/.unpacked-$freexl_version"
fi
fetch_source freexl "$freexl_version"
if [ ! -f "$dir/src/freexl/.patched-$patch_sum" ]; then
  step freexl-patch patch -d "$dir/src/freexl" -p1 -i "$freexl_patch"
  touch "$dir/src/freexl/.patched-$patch_sum"
fi

# --- Build and install ---------------------------------------------------------
# A plain mingw-w64 set-up for the libraries' own sources (the program's
# toolchain file adds definitions and link flags meant for the program).
toolchain="$dir/mingw-w64-toolchain.cmake"
cat >"$toolchain" <<END
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH $mingw_root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
END

rm -rf "$dir/build" "$dir/install"
mkdir -p "$dir/build" "$dir/install/lib" "$dir/install/include"

# Configures CMake project $2 (a source folder) as $1 with the options $3.
cmake_configure() {
  # shellcheck disable=SC2086
  step "$1-configure" cmake -G Ninja -S "$2" -B "$dir/build/$1" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dir/install" $3
}
cmake_install() {
  step "$1-build" cmake --build "$dir/build/$1" --parallel "$jobs"
  step "$1-install" cmake --install "$dir/build/$1"
}

cmake_configure expat "$dir/src/expat/expat" "$expat_options"
# Debian builds expat with autotools, whose configuration header defines
# XML_DTD and XML_NS as 1; its security fixes test "#if XML_DTD == 1", which
# the CMake header's bare "#define XML_DTD" breaks. The header is given the
# values Debian's Linux library is built with.
step expat-config sed -i -e 's/^#define XML_DTD$/#define XML_DTD 1/' \
  -e 's/^#define XML_NS$/#define XML_NS 1/' "$dir/build/expat/expat_config.h"
grep -q '^#define XML_DTD 1$' "$dir/build/expat/expat_config.h" || {
  echo "expat's CMake configuration header no longer defines XML_DTD as this script expects" >&2
  exit 1
}
cmake_install expat
cmake_configure libzip "$dir/src/libzip" "$zip_options
-DZLIB_LIBRARY=$mingw_root/lib/libz.a
-DZLIB_INCLUDE_DIR=$mingw_root/include"
cmake_install libzip

# Our iconv, then FreeXL against it (its configure script looks for iconv and
# locale_charset; LIBS hands it ours).
mkdir -p "$dir/build/iconv"
step iconv sh -c "$triplet-gcc-posix -std=c99 -O2 -Wall -Wextra -c '$project/cmake/win-iconv/iconv_win.c' \
    -o '$dir/build/iconv/iconv_win.o' && \
  $triplet-ar rcs '$dir/install/lib/libkorvend_iconv.a' '$dir/build/iconv/iconv_win.o' && \
  cp '$project/cmake/win-iconv/iconv.h' '$project/cmake/win-iconv/localcharset.h' '$dir/install/include/'"
mkdir -p "$dir/build/freexl"
step freexl-configure sh -c "cd '$dir/build/freexl' && '$dir/src/freexl/configure' \
  --host=$triplet --prefix='$dir/install' $freexl_options \
  CC=$triplet-gcc-posix CFLAGS=-O2 CPPFLAGS='-I$dir/install/include' \
  LDFLAGS='-L$dir/install/lib' LIBS=-lkorvend_iconv"
step freexl-build make -C "$dir/build/freexl/src" -j "$jobs"
step freexl-install sh -c "make -C '$dir/build/freexl/src' install && make -C '$dir/build/freexl/headers' install"

printf '%s\n' "$wanted" >"$stamp"
echo "The spreadsheet libraries for Windows built into $dir/install in $(($(date +%s) - started)) s ($jobs jobs)"
