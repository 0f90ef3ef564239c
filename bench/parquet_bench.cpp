// writeParquet in process: create, one append per row, stop and close.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "bench_dir.h"
#include "parquet_export.h"

namespace {

void BM_WriteParquet(benchmark::State& state) {
  const samplerows::bench::ScratchDirectory scratch;
  const std::int64_t rows = state.range(0);
  for (auto _ : state) {
    // Each export starts with no file, as the whole-process runs do:
    // truncating the last one's would be timed with it.
    state.PauseTiming();
    std::filesystem::remove("output.parquet");
    state.ResumeTiming();
    if (auto error = samplerows::writeParquet(rows)) {
      state.SkipWithError(error->message().c_str());
      break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time: the four encoding workers run beside the appending thread. One
// row is the export's fixed cost (workers, file, footer) without the process
// start; the other sizes show how the cost grows with the rows in a process
// that has been running a while.
BENCHMARK(BM_WriteParquet)
    ->Arg(1)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

BENCHMARK_MAIN();
