#!/usr/bin/env bash
# Start-up to the main window's first paint (offscreen): a demo shop of N
# contracts against an empty database, median of R runs each, and the ratio.
#   bench/startup.sh [N] [R]     (build first: bash scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-100000}
R=${2:-7}
BIN=./build/app/korvina
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty" "$work/demo"
"$BIN" --data-dir "$work/empty" --quit-after-first-paint >/dev/null 2>&1
echo "making a demo shop of $N contracts..."
"$BIN" --data-dir "$work/demo" --make-demo-shop "$N" --quit-after-first-paint 2>/dev/null | sed 's/^/  (with generation) /'
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run() { for _ in $(seq 1 "$R"); do "$BIN" --data-dir "$1" --quit-after-first-paint 2>/dev/null | sed -n 's/first paint after \([0-9]*\) ms/\1/p'; done | median; }
e=$(run "$work/empty")
d=$(run "$work/demo")
echo "start-up to first paint: empty database ${e} ms, demo shop ${d} ms, ratio $(awk -v a="$d" -v b="$e" 'BEGIN {printf "%.2f", a/b}')"
