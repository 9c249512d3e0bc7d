#!/bin/sh
# Builds what the VM cases boot (make test-vm), into OUT_DIR:
#   kernel/<package>_<version>/
#                    the guest's kernel, vmlinuz, and the USB serial modules,
#                    taken out of Debian's kernel package: the package that
#                    linux-image-amd64 depends on (or KORVEND_VM_KERNEL, a
#                    package name such as linux-image-6.1.0-28-amd64) is
#                    fetched with `apt-get download` and unpacked with
#                    `dpkg-deb -x` here. Nothing is installed on this machine
#                    and its /boot and /lib/modules are never read.
#   vmlinux          the ELF image inside that vmlinuz (QEMU boots it through
#                    its PVH entry, twice as fast under TCG as the compressed
#                    one);
#   initramfs.gz     busybox, tests/vm/init, the kernel's USB serial modules
#                    (usb-common, usbcore, xhci-hcd, xhci-pci, usbserial,
#                    ftdi_sio), the guest program and the shared libraries it
#                    needs (Qt Core, ICU, the C++ runtime),
#                    with the dynamic loader.
# Each is made again only when one of its inputs is newer; the kernel is
# fetched again only when apt names another package or version.
#   scripts/vm-image.sh GUEST_PROGRAM OUT_DIR
# Fails (status 1, with the reason on standard error) when a tool, the kernel
# package or the guest program is missing.
set -eu
export LC_ALL=C
guest=$1
out=$2
src=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "vm-image: $*" >&2
  exit 1
}
[ -x "$guest" ] || fail "no guest program $guest (build it first)"
for tool in apt-get apt-cache dpkg-deb depmod modprobe xz file cpio gzip; do
  command -v "$tool" >/dev/null 2>&1 || fail "no $tool here (scripts/install-deps.sh --vm installs it)"
done
[ -x /bin/busybox ] || fail "no /bin/busybox (package busybox-static)"
mkdir -p "$out/kernel"
out=$(cd "$out" && pwd)

# The kernel package and its version, as apt knows them here.
package=${KORVEND_VM_KERNEL:-}
if [ -z "$package" ]; then
  package=$(apt-cache depends --important linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
  [ -n "$package" ] || fail "apt knows no linux-image-amd64 (run apt-get update)"
fi
version=$(apt-cache show --no-all-versions "$package" 2>/dev/null | awk '/^Version:/ {print $2; exit}')
[ -n "$version" ] || fail "apt knows no package $package (run apt-get update)"
kdir=$out/kernel/${package}_$(echo "$version" | tr ':' '%')

if [ ! -s "$kdir/vmlinuz" ] || [ ! -s "$kdir/release" ]; then
  echo "vm-image: fetching $package $version for the guest (unpacked into $out/kernel, not installed)"
  unpack=$out/kernel/unpack
  rm -rf "$unpack" "$kdir"
  mkdir -p "$unpack"
  # As root, apt would hand the download to its own user, who cannot write here.
  sandbox=""
  [ "$(id -u)" -eq 0 ] && sandbox="-o APT::Sandbox::User=root"
  # shellcheck disable=SC2086
  (cd "$out/kernel" && rm -f ./*.deb && apt-get download -q $sandbox "$package=$version" >/dev/null) ||
    fail "apt-get download $package=$version failed"
  dpkg-deb -x "$out/kernel/"*.deb "$unpack" || fail "dpkg-deb -x of $package failed"
  rm -f "$out/kernel/"*.deb
  kver=$(ls "$unpack/lib/modules" 2>/dev/null | head -n 1)
  [ -n "$kver" ] && [ -r "$unpack/boot/vmlinuz-$kver" ] || fail "no kernel and modules in $package"
  depmod -b "$unpack" "$kver" || fail "depmod for $kver failed"
  mkdir -p "$kdir.new/modules"
  for m in xhci_pci ftdi_sio; do modprobe -d "$unpack" -S "$kver" --show-depends "$m"; done |
    awk '/^insmod/ {print $2}' | sort -u | while read -r f; do
      name=$(basename "$f")
      case $name in
        *.ko.xz) xz -dc "$f" > "$kdir.new/modules/${name%.xz}" ;;
        *.ko) cp "$f" "$kdir.new/modules/$name" ;;
        *) fail "unexpected module file $f" ;;
      esac
    done
  [ -s "$kdir.new/modules/ftdi_sio.ko" ] || fail "no ftdi_sio module in $package"
  cp "$unpack/boot/vmlinuz-$kver" "$kdir.new/vmlinuz"
  echo "$kver" > "$kdir.new/release"
  rm -rf "$unpack"
  mv "$kdir.new" "$kdir"
fi
kernel=$kdir/vmlinuz

if [ ! -s "$out/vmlinux" ] || [ "$kernel" -nt "$out/vmlinux" ]; then
  # The compressed kernel holds the ELF image as an xz stream.
  offset=$(grep -abo "$(printf '\3757zXZ')" "$kernel" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || fail "no xz payload in $kernel"
  tail -c +$((offset + 1)) "$kernel" | xz -dc > "$out/vmlinux.new" 2>/dev/null || true
  file "$out/vmlinux.new" | grep -q ELF || fail "no ELF image in $kernel"
  mv "$out/vmlinux.new" "$out/vmlinux"
fi

image=$out/initramfs.gz
if [ -s "$image" ] && [ ! "$guest" -nt "$image" ] && [ ! "$src/tests/vm/init" -nt "$image" ] &&
   [ ! "$0" -nt "$image" ] && [ ! "$kdir" -nt "$image" ] && [ ! "$out/vmlinux" -nt "$image" ]; then
  exit 0
fi
root=$out/root
rm -rf "$root"
mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/sys" "$root/tmp" "$root/lib/modules" \
  "$root/lib/x86_64-linux-gnu" "$root/lib64"
cp /bin/busybox "$guest" "$root/bin/"
cp "$src/tests/vm/init" "$root/init"
chmod 755 "$root/init"
# The init loads them by these names (usb-common.ko ... ftdi_sio.ko).
for f in "$kdir/modules/"*.ko; do
  name=$(basename "$f" .ko | tr _ -)
  [ "$name" = ftdi-sio ] && name=ftdi_sio
  cp "$f" "$root/lib/modules/$name.ko"
done
# The guest program's libraries, as the loader resolves them here.
ldd "$guest" | awk '/=> \// {print $3} /^\t\/lib64\// {print $1}' | while read -r lib; do
  case $lib in
    /lib64/*) cp -L "$lib" "$root/lib64/" ;;
    *) cp -L "$lib" "$root/lib/x86_64-linux-gnu/" ;;
  esac
done
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$image.new"
mv "$image.new" "$image"
rm -rf "$root"
