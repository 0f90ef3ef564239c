#!/usr/bin/env bash
# What `samplerows -type parquet -amount N` does per row, counted rather than
# timed: instructions executed on all its threads (callgrind), minor page
# faults (GNU time) and write(2) calls (strace). The counts do not depend on
# how fast the machine's CPUs happen to run, so they show whether the work per
# row stays the same from one N to the next.
#
#   bench/count_parquet.sh [N...]  default N: 1000000 10000000 100000000
#   BUILD_DIR=build/bench          where samplerows is built
#
# callgrind runs the program about 100 times slower: 100M rows take some
# minutes.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$(dirname "$0")/measure.sh"

rows_list=("$@")
[ ${#rows_list[@]} -gt 0 ] || rows_list=(1000000 10000000 100000000)

require_binary "$samplerows_bin"
require_gnu_time
for tool in valgrind strace; do
  command -v "$tool" >/dev/null || die "$tool is needed (Debian package '$tool', listed in scripts/packages.txt)"
done

enter_work_dir count

declare -A instructions faults writes
# count N: fills the three counts for N.
count() {
  local n=$1
  echo "N=$n" >&2
  rm -f output.parquet
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$samplerows_bin" -type parquet -amount "$n" \
    2>valgrind.txt
  instructions[$n]=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' valgrind.txt)
  [ -n "${instructions[$n]}" ] || die "callgrind printed no instruction count for N=$n"
  rm -f output.parquet
  /usr/bin/time -f '%R' -o time.txt "$samplerows_bin" -type parquet -amount "$n" 2>/dev/null
  faults[$n]=$(tail -n 1 time.txt)
  rm -f output.parquet
  strace -f -c -U calls,name -e trace=write -o strace.txt "$samplerows_bin" -type parquet -amount "$n" 2>/dev/null
  writes[$n]=$(awk '$2 == "write" { print $1 }' strace.txt)
  [ -n "${writes[$n]}" ] || writes[$n]=0
}

# The start-up: the whole process for a single row.
count 1
for n in "${rows_list[@]}"; do count "$n"; done

echo
echo "## samplerows Parquet work per row beyond start-up (counted)"
echo
echo "Each count of the whole process at N less the same count for one row, divided by N."
echo
echo "| N | instructions per row | vs fewest | minor page faults per 1000 rows | write(2) calls per 1000 rows |"
echo "|---|---|---|---|---|"
declare -A per_row
for n in "${rows_list[@]}"; do
  per_row[$n]=$(awk -v a="${instructions[$n]}" -v b="${instructions[1]}" -v n="$n" 'BEGIN { printf "%.2f\n", (a - b) / n }')
done
fewest=$(printf '%s\n' "${per_row[@]}" | sort -g | head -n 1)
for n in "${rows_list[@]}"; do
  printf '| %s | %s | %s | %s | %s |\n' "$(fmt_rows "$n")" "${per_row[$n]}" "$(fmt_ratio "${per_row[$n]}" "$fewest")" \
    "$(awk -v a="${faults[$n]}" -v b="${faults[1]}" -v n="$n" 'BEGIN { printf "%.3f\n", (a - b) / n * 1000 }')" \
    "$(awk -v a="${writes[$n]}" -v b="${writes[1]}" -v n="$n" 'BEGIN { printf "%.3f\n", (a - b) / n * 1000 }')"
done
echo
echo "One row: ${instructions[1]} instructions, ${faults[1]} minor page faults, ${writes[1]} write(2) calls."
