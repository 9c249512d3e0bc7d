#!/bin/sh
# Installs the Debian packages that the build, the tests and the program need
# (the tests' virtual display: xvfb, xdotool, xev from x11-utils, xmodmap from
# x11-xserver-utils),
# the Windows cross build and Wine (make test-windows) included, and what
# unpacks Debian's Qt source package for make windows (dpkg-dev, xz-utils), and
# what makes and checks the Windows zip and installer (nsis, zip, unzip); the
# spreadsheet libraries (libzip, expat, FreeXL) and, for their Windows build
# (scripts/build-libs-windows.sh), zlib for mingw-w64.
# With --vm: only what make test-vm needs besides: QEMU, and the tools that
# scripts/vm-image.sh makes the guest's image with (busybox and cpio; apt's
# own download, dpkg-deb and depmod of kmod for the guest's kernel; xz and
# file for its ELF image). No kernel package is installed here: the guest's
# kernel and modules are downloaded and unpacked into the build's cache by
# scripts/vm-image.sh, and nothing of the host's /boot is touched.
# Does nothing when all are installed; works as root, or as a user with sudo.
set -eu

packages="cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-translations-l10n
  fonts-ipafont-gothic fonts-dejavu-core
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils x11-xserver-utils imagemagick
  desktop-file-utils appstream dpkg-dev file
  libzip-dev libexpat1-dev libfreexl-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 wine
  xz-utils nsis zip unzip patch"
if [ "${1:-}" = "--vm" ]; then
  packages="qemu-system-x86 busybox-static cpio kmod xz-utils file dpkg"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "These packages are missing and there is no sudo to install them:$missing" >&2
  exit 1
fi
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
