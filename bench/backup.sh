#!/usr/bin/env bash
# Backup and restore of a demo shop through the program (the engine's
# services, embedded) side by side with the engine's own gbak on the same
# file: median of R runs each, and the ratios.
#   bench/backup.sh [N] [R] [DIR]   (build first; DIR: a data folder that already holds a demo shop)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-100000}
R=${2:-5}
BIN=$PWD/build/app/korvina
GBAK=/usr/bin/gbak
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=${3:-$work/demo}
if [ ! -f "$demo/korvina.bvd000" ]; then
  mkdir -p "$demo"
  echo "making a demo shop of $N contracts..."
  "$BIN" --data-dir "$demo" --make-demo-shop "$N" --quit-after-first-paint >/dev/null 2>&1
fi
db=$demo/korvina.bvd000
ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

echo "database: $(du -h "$db" | cut -f1)"
ours_b=$(for _ in $(seq 1 "$R"); do rm -f "$work/ours.DBbackup"; ms "$BIN" --data-dir "$demo" --backup "$work/ours.DBbackup"; done | median)
gbak_b=$(for _ in $(seq 1 "$R"); do rm -f "$work/gbak.fbk"; ms "$GBAK" -b -user SYSDBA "$db" "$work/gbak.fbk"; done | median)
echo "backup: program ${ours_b} ms, gbak ${gbak_b} ms, ratio $(ratio "$ours_b" "$gbak_b")  (files $(du -h "$work/ours.DBbackup" | cut -f1), $(du -h "$work/gbak.fbk" | cut -f1))"
# the program's restore also checks the new file (every table read through,
# every index active) and puts it in place of the database
ours_r=$(for _ in $(seq 1 "$R"); do ms "$BIN" --data-dir "$demo" --restore "$work/ours.DBbackup"; done | median)
gbak_r=$(for _ in $(seq 1 "$R"); do rm -f "$work/gbak.fdb"; ms "$GBAK" -c -user SYSDBA "$work/gbak.fbk" "$work/gbak.fdb"; done | median)
echo "restore: program ${ours_r} ms, gbak ${gbak_r} ms, ratio $(ratio "$ours_r" "$gbak_r")"
