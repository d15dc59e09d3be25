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
if [ -n "${DEMO_DIR:-}" ]; then
  # a demo shop made before (bench/startup.sh keeps none): DEMO_DIR=folder bench/startup.sh
  rmdir "$work/demo" && ln -s "$(realpath "$DEMO_DIR")" "$work/demo"
else
  echo "making a demo shop of $N contracts..."
  "$BIN" --data-dir "$work/demo" --make-demo-shop "$N" --quit-after-first-paint 2>/dev/null | sed 's/^/  (with generation) /'
fi
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run() { for _ in $(seq 1 "$R"); do "$BIN" --data-dir "$1" --quit-after-first-paint 2>/dev/null | sed -n 's/first paint after \([0-9]*\) ms/\1/p'; done | median; }
e=$(run "$work/empty")
d=$(run "$work/demo")
echo "start-up to first paint: empty database ${e} ms, demo shop ${d} ms, ratio $(awk -v a="$d" -v b="$e" 'BEGIN {printf "%.2f", a/b}')"
# The mandated snapshot copy (".nachalna") grows with the file: timed alone as
# the program makes it (a copy of the database file beside it, renamed over the
# previous snapshot), and taken off both starts for the ratio without it.
copy_ms() {
  local db=$1/korvina.bvd000
  for _ in $(seq 1 "$R"); do
    local t0 t1
    t0=$(date +%s%N)
    cp "$db" "$db.benchcopy" && mv -f "$db.benchcopy" "$db.nachalna"
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000000 ))
  done | median
}
ce=$(copy_ms "$work/empty")
cd_=$(copy_ms "$work/demo")
echo "snapshot copy: empty database ${ce} ms, demo shop ${cd_} ms ($(du -m "$work/demo/korvina.bvd000" | cut -f1) MB)"
echo "without the copy: empty database $((e - ce)) ms, demo shop $((d - cd_)) ms, ratio $(awk -v a="$((d - cd_))" -v b="$((e - ce))" 'BEGIN {printf "%.2f", a/b}')"
