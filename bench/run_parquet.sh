#!/usr/bin/env bash
# Whole-process Parquet comparison: `samplerows -type parquet -amount N`
# against DuckDB's COPY of the same rows to Snappy-compressed Parquet, side by
# side, and our rows/s across N to show that the cost grows linearly.
#
#   bench/run_parquet.sh [N...]    default N: 1000000 10000000 100000000
#   RUNS=3                         rounds; each runs both programs at every N
#   REPEAT_ROWS=10000000           an N below this runs ceil(REPEAT_ROWS / N)
#                                  times per round (at most 10)
#   BUILD_DIR=build/bench          where samplerows is built
#   SKIP_DUCKDB=1                  leave DuckDB out
#   DUCKDB_THREADS=k               cap DuckDB's threads (default: every core)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$(dirname "$0")/measure.sh"

rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000000 10000000 100000000)
runs=${RUNS:-3}
repeat_rows=${REPEAT_ROWS:-10000000}

# A short run sees the machine for a few milliseconds only, and virtual CPUs
# change speed from one moment to the next, so short runs are repeated.
repeats() {
  awk -v n="$1" -v r="$repeat_rows" 'BEGIN { k = int((r + n - 1) / n); if (k < 1) k = 1; if (k > 10) k = 10; print k }'
}

require_binary "$samplerows_bin"
require_gnu_time
with_duckdb=0
duckdb_available && with_duckdb=1

# record_round N K: the round's figures from its last K runs at N and the K
# start-ups beside them. The mean, not the median, of a round's short runs:
# each run sees the virtual CPU in one state of speed, a long run the mix of
# states over its time, and the mean of the short runs that same mix (their
# median sides with whichever state most runs met). Appends "round N wall"
# and "beyond N ns-per-row-beyond-start-up".
record_round() {
  local n=$1 k=$2 figures
  figures=$(awk -v n="$n" -v k="$k" '
    $1 == "samplerows" && $2 == n { s[++ns] = $3 }
    $1 == "startup" { u[++nu] = $3 }
    END {
      for (i = ns - k + 1; i <= ns; i++) ms += s[i] / k
      for (i = nu - k + 1; i <= nu; i++) mu += u[i] / k
      printf "round %s %.6f - -\n", n, ms
      printf "beyond %s %.3f - -\n", n, (ms - mu) / n * 1e9
    }' "$results")
  echo "$figures" >>"$results"
}

enter_work_dir parquet

declare -A ours_bytes duck_bytes
# Rounds outside, N inside: a drift of the machine hits every N alike.
for ((r = 1; r <= runs; r++)); do
  for n in "${rows_list[@]}"; do
    echo "N=$n round $r/$runs" >&2
    k=$(repeats "$n")
    for ((i = 0; i < k; i++)); do
      # The start-up: the whole process for a single row, in the same rounds.
      measure startup 1 "$samplerows_bin" -type parquet -amount 1
      measure samplerows "$n" "$samplerows_bin" -type parquet -amount "$n"
      ours_bytes[$n]=$(stat -c %s output.parquet)
    done
    record_round "$n" "$k"
    if [ "$with_duckdb" = 1 ]; then
      measure duckdb "$n" node "$repo/bench/duckdb_copy.mjs" parquet "$n" "$work/duckdb.parquet"
      duck_bytes[$n]=$(stat -c %s duckdb.parquet)
      duckdb_threads=$(sed -n 's/^duckdb threads=//p' stderr.txt)
    fi
  done
done

echo
echo "## Parquet export, whole process (median of $runs rounds; samplerows below $(fmt_rows "$repeat_rows") rows runs several times a round)"
echo
echo "| N | samplerows s | samplerows rows/s | DuckDB s | DuckDB rows/s | DuckDB COPY alone s | samplerows/DuckDB | samplerows peak RSS MiB | DuckDB peak RSS MiB | file MiB (ours / DuckDB) |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for n in "${rows_list[@]}"; do
  ours=$(figure median samplerows "$n" 3)
  duck=$(figure median duckdb "$n" 3)
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s / %s |\n' "$(fmt_rows "$n")" \
    "$(fmt_seconds "$ours")" "$(fmt_rate "$n" "$ours")" \
    "$(fmt_seconds "$duck")" "$(fmt_rate "$n" "$duck")" "$(fmt_seconds "$(figure median duckdb "$n" 5)")" \
    "$(fmt_ratio "$ours" "$duck")" \
    "$(fmt_mib "$(figure max samplerows "$n" 4)")" "$(fmt_mib "$(figure max duckdb "$n" 4)")" \
    "$(fmt_mib "$(awk -v b="${ours_bytes[$n]}" 'BEGIN { print b / 1024 }')")" \
    "$(fmt_mib "$(awk -v b="${duck_bytes[$n]:--}" 'BEGIN { if (b == "-") print "-"; else print b / 1024 }')")"
done

echo
echo "## samplerows Parquet cost per row"
echo
# Beyond start-up: per round, the mean wall time less the mean start-up
# beside it, per row; the median over the rounds. The last column is the
# same from the median single run and the median start-up, for comparison.
startup=$(figure median startup 1 3)
declare -A beyond
for n in "${rows_list[@]}"; do
  beyond[$n]=$(figure median beyond "$n" 3)
done
cheapest=$(printf '%s\n' "${beyond[@]}" | sort -g | head -n 1)
dearest=$(printf '%s\n' "${beyond[@]}" | sort -g | tail -n 1)
echo "| N | round wall s | ns per row | ns per row beyond start-up | rows/s beyond start-up | vs cheapest | from single runs: ns per row beyond start-up |"
echo "|---|---|---|---|---|---|---|"
for n in "${rows_list[@]}"; do
  wall=$(figure median round "$n" 3)
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$(fmt_rows "$n")" "$(fmt_seconds "$wall")" \
    "$(awk -v s="$wall" -v n="$n" 'BEGIN { printf "%.1f\n", s / n * 1e9 }')" \
    "$(awk -v b="${beyond[$n]}" 'BEGIN { printf "%.1f\n", b }')" \
    "$(fmt_rate "$n" "$(awk -v b="${beyond[$n]}" -v n="$n" 'BEGIN { print b * n / 1e9 }')")" \
    "$(fmt_ratio "${beyond[$n]}" "$cheapest")" \
    "$(awk -v s="$(figure median samplerows "$n" 3)" -v u="$startup" -v n="$n" \
      'BEGIN { printf "%.1f\n", (s - u) / n * 1e9 }')"
done
echo
echo "Start-up (the whole process for one row, median of its runs): $(fmt_seconds "$startup") s."
echo "Spread of the cost per row beyond start-up, dearest / cheapest: $(fmt_ratio "$dearest" "$cheapest")."
echo
[ "$with_duckdb" = 0 ] || echo "DuckDB ran with threads=${duckdb_threads:-?}; its wall time and RSS include starting node."
echo "samplerows encodes on 4 workers; the ratio is wall time, lower is faster for samplerows."
