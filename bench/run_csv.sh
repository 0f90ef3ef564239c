#!/usr/bin/env bash
# Whole-process CSV comparison: `samplerows -type csv -amount N` against
# write_floor N (the same bytes, one write(2) per row, nothing else) and, for
# reference, DuckDB's CSV COPY of the same rows.
#
#   bench/run_csv.sh [N...]        default N: 1000000 10000000
#   RUNS=5                         runs of each program per N, alternating
#   BUILD_DIR=build/bench          where samplerows and write_floor are built
#   SKIP_DUCKDB=1                  leave DuckDB out
#   DUCKDB_THREADS=k               cap DuckDB's threads (default: every core)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$(dirname "$0")/measure.sh"

rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000000 10000000)
runs=${RUNS:-5}

require_binary "$samplerows_bin"
require_binary "$floor_bin"
require_gnu_time
with_duckdb=0
duckdb_available && with_duckdb=1

enter_work_dir csv

checksums=()
for n in "${rows_list[@]}"; do
  for ((r = 1; r <= runs; r++)); do
    echo "N=$n run $r/$runs" >&2
    measure samplerows "$n" "$samplerows_bin" -type csv -amount "$n"
    [ "$r" -gt 1 ] || ours=$(md5sum <output.csv | cut -d' ' -f1)
    measure floor "$n" "$floor_bin" "$n"
    [ "$r" -gt 1 ] || floor=$(md5sum <output.csv | cut -d' ' -f1)
    if [ "$with_duckdb" = 1 ]; then
      measure duckdb "$n" node "$repo/bench/duckdb_copy.mjs" csv "$n" "$work/duckdb.csv"
      [ "$r" -gt 1 ] || duck=$(md5sum <duckdb.csv | cut -d' ' -f1)
      [ "$r" -gt 1 ] || duckdb_threads=$(sed -n 's/^duckdb threads=//p' stderr.txt)
    fi
  done
  same="samplerows and floor $([ "$ours" = "$floor" ] && echo identical || echo DIFFER)"
  [ "$with_duckdb" = 0 ] || same+=", DuckDB $([ "$duck" = "$floor" ] && echo identical || echo DIFFERS)"
  checksums+=("N=$(fmt_rows "$n"): $same")
done

echo
echo "## CSV export, whole process (median of $runs runs)"
echo
echo "| N | program | wall s | rows/s | vs floor | peak RSS MiB | COPY alone s |"
echo "|---|---|---|---|---|---|---|"
for n in "${rows_list[@]}"; do
  floor_wall=$(figure median floor "$n" 3)
  for label in samplerows floor duckdb; do
    [ "$label" != duckdb ] || [ "$with_duckdb" = 1 ] || continue
    wall=$(figure median "$label" "$n" 3)
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$(fmt_rows "$n")" "$label" "$(fmt_seconds "$wall")" \
      "$(fmt_rate "$n" "$wall")" "$(fmt_ratio "$wall" "$floor_wall")" "$(fmt_mib "$(figure max "$label" "$n" 4)")" \
      "$(fmt_seconds "$(figure median "$label" "$n" 5)")"
  done
done
echo
printf "Output bytes: %s.\n" "${checksums[@]}"
[ "$with_duckdb" = 0 ] || echo "DuckDB ran with threads=${duckdb_threads:-?}; its wall time and RSS include starting node."
