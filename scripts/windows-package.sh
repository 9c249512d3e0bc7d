#!/bin/sh
# Makes the Windows zip and installer from a built korvend.exe:
#
#   windows-package.sh BUILD_DIR
#
# BUILD_DIR is the program's Windows build (make windows): it holds
# korvend.exe, translations/ and src/ui/korvend.ico. Writes into BUILD_DIR
#   korvend-<version>-win64.zip   korvend.exe, translations\, LICENSE.txt,
#                                 QT-LICENSE.txt (with the LGPL-3 and GPL-3
#                                 texts), README-ja.txt, README-en.txt
#   korvend-<version>-setup.exe   the same files, installed by NSIS
#                                 (packaging/windows/korvend.nsi)
# The texts get Windows's line ends. The licence is the project's LICENSE.
set -eu

build=${1:?usage: windows-package.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-package.sh: no version in $build/CMakeCache.txt" >&2; exit 1; }
for f in "$build/korvend.exe" "$build/translations/qtbase_ja.qm" "$build/src/ui/korvend.ico" "$root/LICENSE"; do
  [ -f "$f" ] || { echo "windows-package.sh: $f is missing" >&2; exit 1; }
done

name=korvend-$version-win64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/translations"
crlf() { sed 's/\r*$/\r/' "$1" > "$2"; }

cp "$build/korvend.exe" "$stage/"
cp "$build/translations/qtbase_ja.qm" "$stage/translations/"
crlf "$root/LICENSE" "$stage/LICENSE.txt"
{
  cat "$root/packaging/windows/QT-LICENSE.txt"
  printf '\n\n======== LGPL-3.txt ========\n\n'
  cat /usr/share/common-licenses/LGPL-3
  printf '\n\n======== GPL-3.txt ========\n\n'
  cat /usr/share/common-licenses/GPL-3
} > "$build/package/QT-LICENSE.txt"
crlf "$build/package/QT-LICENSE.txt" "$stage/QT-LICENSE.txt"
rm "$build/package/QT-LICENSE.txt"
for f in README-ja.txt README-en.txt; do crlf "$root/packaging/windows/$f" "$stage/$f"; done

zip_file=$(cd "$build" && pwd)/$name.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -r -X "$zip_file" "$name")
echo "Built $build/$name.zip"

# The installer's icon is the program's; it is not installed.
cp "$build/src/ui/korvend.ico" "$build/package/korvend.ico"
setup=$(cd "$build" && pwd)/korvend-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$(cd "$stage" && pwd)" -DICON="$(cd "$build/package" && pwd)/korvend.ico" \
  -DOUTFILE="$setup" "$root/packaging/windows/korvend.nsi"
echo "Built $build/korvend-$version-setup.exe"
