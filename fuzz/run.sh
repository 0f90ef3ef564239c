#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time over a copy of its committed seed corpus.
#   fuzz/run.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=build/fuzz
mkdir -p "$out"
cxx=$(command -v clang++-14 || command -v clang++)
flags=(-std=c++20 -O1 -g -Isrc -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Wall -Wextra -Werror)
platform=(src/platform/quote.cpp src/platform/unicode_printable.cpp src/platform/int_syntax.cpp
          src/platform/flags.cpp src/platform/file.cpp src/platform/error.cpp src/platform/broken_pipe.cpp)

build() {  # name, extra sources...
  local name=$1; shift
  "$cxx" "${flags[@]}" "fuzz/$name.cpp" "$@" -o "$out/$name"
}
build args_fuzz "${platform[@]}"
build quote_fuzz "${platform[@]}"
build log_value_fuzz "${platform[@]}" src/platform/log.cpp src/platform/local_zone.cpp -lcctz

for target in args_fuzz quote_fuzz log_value_fuzz; do
  corpus="$out/corpus-$target"
  rm -rf "$corpus" && mkdir -p "$corpus"
  seeds=fuzz/corpus/${target%_fuzz}
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/
  echo "== $target for ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -max_len=256 -print_final_stats=1 "$corpus" 2>"$out/$target.log" ||
    { tail -n 60 "$out/$target.log"; echo "$target: FAILED"; exit 1; }
  grep -E '^(stat::number_of_executed_units|Done)' "$out/$target.log" || true
done
echo "fuzzers: all passed"
