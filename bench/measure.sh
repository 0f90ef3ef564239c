# shellcheck shell=bash disable=SC2034
# Shared by run_csv.sh and run_parquet.sh (sourced, not run): finding the
# programs, running one measured process, and the statistics over the runs.
#
# Each measured run appends one line to $results:
#   label rows wall_seconds peak_rss_kib inner_seconds
# wall_seconds is taken around the whole process with bash's microsecond
# clock; peak_rss_kib is GNU time's %M; inner_seconds is what the program
# printed on standard output (DuckDB's own COPY time) or "-".

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath -m "${BUILD_DIR:-$repo/build/bench}")
samplerows_bin=$build_dir/src/samplerows
floor_bin=$build_dir/bench/write_floor
readers_dir=$repo/tests/readers

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

require_binary() {
  [ -x "$1" ] || die "$1 is missing: run 'cmake --preset bench && cmake --build --preset bench' first"
}

require_gnu_time() {
  if [ ! -x /usr/bin/time ] || ! /usr/bin/time -f '%M' true >/dev/null 2>&1; then
    die "GNU time (/usr/bin/time, Debian package 'time') is needed for the peak RSS"
  fi
}

# Succeeds when DuckDB can run; installs the readers' lock file first if needed.
duckdb_available() {
  [ "${SKIP_DUCKDB:-0}" = 1 ] && return 1
  command -v node >/dev/null || { echo "note: node not found, DuckDB skipped" >&2; return 1; }
  if [ ! -d "$readers_dir/node_modules/@duckdb/node-api" ]; then
    [ -f "$readers_dir/package-lock.json" ] || {
      echo "note: $readers_dir has no package-lock.json yet, DuckDB skipped" >&2
      return 1
    }
    (cd "$readers_dir" && npm ci --no-audit --no-fund >&2) || { echo "note: npm ci failed, DuckDB skipped" >&2; return 1; }
  fi
}

# measure LABEL ROWS COMMAND...: runs COMMAND in the current directory after
# removing the previous outputs, and records its figures. A failing command
# ends the benchmark with its standard error.
measure() {
  : "${results:?the caller sets results}"
  local label=$1 rows=$2
  shift 2
  rm -f output.csv output.parquet duckdb.csv duckdb.parquet
  sync
  local start=$EPOCHREALTIME status=0
  /usr/bin/time -f '%M %e' -o time.txt "$@" >stdout.txt 2>stderr.txt || status=$?
  local end=$EPOCHREALTIME
  if [ "$status" -ne 0 ]; then
    cat stderr.txt >&2
    die "$label failed with status $status: $*"
  fi
  local rss inner
  rss=$(tail -n 1 time.txt | cut -d' ' -f1)
  inner=$(head -n 1 stdout.txt)
  [ -n "$inner" ] || inner=-
  awk -v a="$start" -v b="$end" -v l="$label" -v n="$rows" -v m="$rss" -v i="$inner" \
    'BEGIN { printf "%s %s %.6f %s %s\n", l, n, b - a, m, i }' >>"$results"
}

# figure FUNCTION LABEL ROWS FIELD: median or max of a field (3 wall, 4 rss,
# 5 inner) over the runs of LABEL at ROWS; "-" when there are none.
figure() {
  local fn=$1 label=$2 rows=$3 field=$4
  awk -v l="$label" -v n="$rows" -v f="$field" '$1 == l && $2 == n && $f != "-" { print $f }' "$results" |
    sort -g |
    awk -v fn="$fn" '{ v[NR] = $1 }
      END {
        if (NR == 0) { print "-"; exit }
        if (fn == "max") print v[NR]
        else if (NR % 2) print v[(NR + 1) / 2]
        else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2
      }'
}

# Formatting helpers; each passes "-" through.
fmt_seconds() { awk -v s="$1" 'BEGIN { if (s == "-") print "-"; else printf "%.3f\n", s }'; }
fmt_rate() {
  awk -v n="$1" -v s="$2" 'BEGIN {
    if (s == "-" || s == 0) print "-"
    else if (n / s >= 1e6) printf "%.2f M\n", n / s / 1e6
    else printf "%.1f k\n", n / s / 1e3
  }'
}
fmt_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f\n", a / b }'; }
fmt_mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f\n", k / 1024 }'; }
fmt_rows() { awk -v n="$1" 'BEGIN { if (n % 1000000 == 0) printf "%dM\n", n / 1000000; else print n }'; }

# Works in a fresh temporary directory, removed on exit, with an empty
# results file: sets work and results.
enter_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/samplerows-$1-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
  results=$work/results.txt
  : >"$results"
}
