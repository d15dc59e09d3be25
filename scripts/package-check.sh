#!/usr/bin/env bash
# The package as a shop's technician gets it: built from ./build (no rebuild
# when the tree is built), unpacked into a scratch root, and the unpacked
# program started headless from there. Checks the desktop entry, the manual
# page and that every library the program links comes from a declared package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { echo "package-check: $*" >&2; exit 1; }
deb=$(bash scripts/package.sh | tail -n 1)
[ -f "$deb" ] || fail "no package made"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvina-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
prog="$scratch/root/usr/bin/korvina"
[ -x "$prog" ] || fail "usr/bin/korvina missing in $deb"
export QT_QPA_PLATFORM=offscreen
cd "$scratch"   # neither the sources nor the build folder

# one version everywhere
version=$(dpkg-deb -f "$deb" Version)
[ "$("$prog" --version)" = "korvina $version" ] || fail "--version is not \"korvina $version\""

# every linked library comes from a package the package depends on
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/[[:space:]]//g')
ldd "$prog" > "$scratch/ldd"
for lib in $(readelf -d "$prog" | awk '/NEEDED/ { gsub(/[][]/, "", $5); print $5 }'); do
  # "libz.so.1 => /lib/.../libz.so.1 (0x...)", the loader as "/lib64/ld-linux-x86-64.so.2 (0x...)"
  path=$(awk -v l="$lib" '$1 == l && $3 ~ /^\// { print $3 } $1 ~ ("/" l "$") { print $1 }' "$scratch/ldd" | head -n 1)
  [ -n "$path" ] || fail "$lib: not found by the loader"
  pkg=$( { dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || true; } | head -n 1 | cut -d: -f1)
  [ -n "$pkg" ] || fail "$lib: no Debian package has $path"
  grep -qx "$pkg" <<< "$depends" || fail "$lib comes from $pkg, which Depends does not name"
done
# and apt can satisfy Depends on this Debian (nothing is installed)
apt-get install --simulate -qq "$deb" > "$scratch/apt" 2>&1 || fail "apt-get cannot install $deb: $(cat "$scratch/apt")"
for p in firebird3.0-server-core libqt6svg6; do
  grep -qx "$p" <<< "$depends" || fail "Depends does not name $p"
done

# the guide from the installed share folder, the templates compiled in
[ "$("$prog" --guide-folder)" = "$(cd "$scratch/root/usr/share/korvina/guide" && pwd -P)" ] \
  || fail "the installed program does not read its guide from usr/share/korvina/guide"
"$prog" --data-dir "$scratch/shop" --make-demo-shop 150 --quit-after-first-paint > /dev/null
from=$(date -d '-1 year' +%d.%m.%Y)
to=$(date +%d.%m.%Y)
"$prog" --data-dir "$scratch/shop" --report TfrmRepDayCash --from "$from" --to "$to" --pdf "$scratch/day.pdf"
pages=$(pdfinfo "$scratch/day.pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 1 ] || fail "the report PDF has no page"

desktop-file-validate "$scratch/root/usr/share/applications/korvina.desktop"
[ -f "$scratch/root/usr/share/icons/hicolor/scalable/apps/korvina.svg" ] || fail "no icon"
page="$scratch/root/usr/share/man/man1/korvina.1.gz"
man --warnings -l "$page" 2> "$scratch/man.err" > /dev/null
[ ! -s "$scratch/man.err" ] || fail "man --warnings: $(cat "$scratch/man.err")"
lexgrog "$page" > /dev/null || fail "lexgrog finds no NAME line in korvina.1"
echo "package-check: $(basename "$deb") unpacked, started and checked"
