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
# the runs alternate (program, gbak, program, ...) so a busy moment of the
# shared machine falls on both sides alike
: > "$work/b.ours"; : > "$work/b.gbak"; : > "$work/r.ours"; : > "$work/r.gbak"
for _ in $(seq 1 "$R"); do
  rm -f "$work/ours.DBbackup" "$work/gbak.fbk"
  ms "$BIN" --data-dir "$demo" --backup "$work/ours.DBbackup" >> "$work/b.ours"
  ms "$GBAK" -b -user SYSDBA "$db" "$work/gbak.fbk" >> "$work/b.gbak"
done
ours_b=$(median < "$work/b.ours"); gbak_b=$(median < "$work/b.gbak")
echo "backup: program ${ours_b} ms, gbak ${gbak_b} ms, ratio $(ratio "$ours_b" "$gbak_b")  (files $(du -h "$work/ours.DBbackup" | cut -f1), $(du -h "$work/gbak.fbk" | cut -f1))"
# the program's restore also checks the new file (every table read through,
# every index active), syncs it and puts it in place of the database
for _ in $(seq 1 "$R"); do
  ms "$BIN" --data-dir "$demo" --restore "$work/ours.DBbackup" >> "$work/r.ours"
  rm -f "$work/gbak.fdb"
  ms "$GBAK" -c -user SYSDBA "$work/gbak.fbk" "$work/gbak.fdb" >> "$work/r.gbak"
done
ours_r=$(median < "$work/r.ours"); gbak_r=$(median < "$work/r.gbak")
echo "restore: program ${ours_r} ms, gbak ${gbak_r} ms, ratio $(ratio "$ours_r" "$gbak_r")"
echo "runs (ms): backup program $(tr '\n' ' ' < "$work/b.ours")| gbak $(tr '\n' ' ' < "$work/b.gbak")"
echo "runs (ms): restore program $(tr '\n' ' ' < "$work/r.ours")| gbak $(tr '\n' ' ' < "$work/r.gbak")"
