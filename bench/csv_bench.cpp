// writeCSV in process against the plain write(2) loop that writes the same
// bytes: the export's own cost per row is the difference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>

#include "bench_dir.h"
#include "csv_export.h"
#include "floor_rows.h"

namespace {

using samplerows::bench::closeIfOpenOn;
using samplerows::bench::nextDescriptor;
using samplerows::bench::ScratchDirectory;

void setRowCounters(benchmark::State& state, std::int64_t rows) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WriteCSV(benchmark::State& state) {
  const ScratchDirectory scratch;
  const std::int64_t rows = state.range(0);
  for (auto _ : state) {
    const int fd = nextDescriptor();
    if (auto error = samplerows::writeCSV(rows)) {
      state.SkipWithError(error->message().c_str());
      break;
    }
    // Closed inside the timing, as the floor closes its file too.
    closeIfOpenOn(fd, "output.csv");
  }
  setRowCounters(state, rows);
}

void BM_WriteFloor(benchmark::State& state) {
  const ScratchDirectory scratch;
  const std::int64_t rows = state.range(0);
  for (auto _ : state) {
    const int fd = samplerows::bench::openFloorFile();
    if (fd < 0) {
      state.SkipWithError("open output.csv failed");
      break;
    }
    const bool written = samplerows::bench::writeFloorRows(fd, rows);
    ::close(fd);
    if (!written) {
      state.SkipWithError("write output.csv failed");
      break;
    }
  }
  setRowCounters(state, rows);
}

}  // namespace

BENCHMARK(BM_WriteCSV)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteFloor)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
