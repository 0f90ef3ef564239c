#!/usr/bin/env bash
# The Parquet export's cost per row inside one long-running process:
# `parquet_bench` runs writeParquet at 1, 1M, 10M and 100M rows, repeated and
# in random order, so that neither the process start nor a drift of the
# machine weighs on one size more than on another. The cost per row beyond
# the one-row export shows whether the cost grows linearly with N.
#
#   bench/run_parquet_inprocess.sh   under two minutes
#   REPS=21                          repetitions of each size
#   BUILD_DIR=build/bench            where parquet_bench is built
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=measure.sh
source "$(dirname "$0")/measure.sh"

bench_bin=$build_dir/bench/parquet_bench
reps=${REPS:-21}
require_binary "$bench_bin"

enter_work_dir inprocess

"$bench_bin" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$work/bench.csv" --benchmark_out_format=csv >&2

# "BM_WriteParquet/N/...real_time_median",iterations,real_time,...: N and
# the median milliseconds of one export.
awk -F, '$1 ~ /^"BM_WriteParquet\/[0-9]+\/.*_median"$/ {
    split($1, name, "/")
    print name[2], $3
  }' "$work/bench.csv" | sort -n >medians.txt
[ -s medians.txt ] || die "parquet_bench reported no medians"
one=$(awk '$1 == 1 { print $2 }' medians.txt)
[ -n "$one" ] || die "parquet_bench reported no one-row export"

echo
echo "## samplerows Parquet cost per row in one process (median of $reps, sizes interleaved)"
echo
awk -v one="$one" '$1 > 1 { beyond = ($2 - one) * 1e6 / $1; n[++k] = $1; ms[k] = $2; b[k] = beyond
    if (cheapest == "" || beyond < cheapest) cheapest = beyond
    if (dearest == "" || beyond > dearest) dearest = beyond }
  END {
    print "| N | ms per export | ns per row beyond the one-row export | rows/s beyond it | vs cheapest |"
    print "|---|---|---|---|---|"
    for (i = 1; i <= k; i++) {
      label = n[i] % 1000000 == 0 ? sprintf("%dM", n[i] / 1000000) : n[i]
      printf "| %s | %.1f | %.1f | %.2f M | %.2f |\n", label, ms[i], b[i], 1e3 / b[i], b[i] / cheapest
    }
    printf "\nThe one-row export: %.3f ms. Spread, dearest / cheapest: %.2f.\n", one, dearest / cheapest
  }' medians.txt
