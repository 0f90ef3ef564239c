// writeParquet in process: create, one append per row, stop and close.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_dir.h"
#include "parquet_export.h"

namespace {

void BM_WriteParquet(benchmark::State& state) {
  const samplerows::bench::ScratchDirectory scratch;
  const std::int64_t rows = state.range(0);
  for (auto _ : state) {
    if (auto error = samplerows::writeParquet(rows)) {
      state.SkipWithError(error->message().c_str());
      break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time: the four encoding workers run beside the appending thread.
BENCHMARK(BM_WriteParquet)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
