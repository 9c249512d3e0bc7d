#!/bin/sh
# Builds what the VM cases boot (make test-vm), into OUT_DIR:
#   vmlinux          the installed Debian kernel's ELF image, taken out of
#                    /boot/vmlinuz-<version> (QEMU boots it through its PVH
#                    entry, twice as fast under TCG as the compressed one);
#   initramfs.gz     busybox, tests/vm/init, the USB serial modules of that
#                    kernel (usb-common, usbcore, xhci-hcd, xhci-pci,
#                    usbserial, ftdi_sio), the guest program and the shared
#                    libraries it needs (Qt Core, ICU, the C++ runtime),
#                    with the dynamic loader.
# Each is made again only when one of its inputs is newer.
#   scripts/vm-image.sh GUEST_PROGRAM OUT_DIR
set -eu
export LC_ALL=C
guest=$1
out=$2
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"

kver=$(ls /lib/modules | sort -V | tail -n 1)
kernel=/boot/vmlinuz-$kver
[ -r "$kernel" ] || { echo "no kernel $kernel (package linux-image-amd64)" >&2; exit 1; }

if [ ! -s "$out/vmlinux" ] || [ "$kernel" -nt "$out/vmlinux" ]; then
  # The compressed kernel holds the ELF image as an xz stream.
  offset=$(grep -abo "$(printf '\3757zXZ')" "$kernel" | head -n 1 | cut -d: -f1)
  [ -n "$offset" ] || { echo "no xz payload in $kernel" >&2; exit 1; }
  tail -c +$((offset + 1)) "$kernel" | xz -dc > "$out/vmlinux.new" 2>/dev/null || true
  file "$out/vmlinux.new" | grep -q ELF || { echo "no ELF image in $kernel" >&2; exit 1; }
  mv "$out/vmlinux.new" "$out/vmlinux"
fi

image=$out/initramfs.gz
if [ -s "$image" ] && [ ! "$guest" -nt "$image" ] && [ ! "$src/tests/vm/init" -nt "$image" ] &&
   [ ! "$0" -nt "$image" ] && [ ! "/lib/modules/$kver" -nt "$image" ]; then
  exit 0
fi
root=$out/root
rm -rf "$root"
mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/sys" "$root/tmp" "$root/lib/modules" \
  "$root/lib/x86_64-linux-gnu" "$root/lib64"
cp /bin/busybox "$guest" "$root/bin/"
cp "$src/tests/vm/init" "$root/init"
chmod 755 "$root/init"
for m in xhci_pci ftdi_sio; do modprobe -S "$kver" --show-depends "$m"; done |
  awk '/^insmod/ {print $2}' | sort -u | while read -r f; do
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
