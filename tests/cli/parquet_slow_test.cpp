// Amounts large enough to fill a 128 MiB row group. These take a while and
// run under the ctest label "slow"; their files go to the "slow" directory of
// the artifacts, which a reader test of that label checks.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "cli/parquet_artifacts.h"
#include "cli/parquet_expectation.h"

namespace samplerows::cli {
namespace {

namespace fs = std::filesystem;

using ParquetSlow = CliTest;

// Every row costs a little over 4 bytes of pages, so the first row group
// closes before 2^27 / 4 = 33554432 rows, and the rest of 34 million rows
// stays far below another 128 MiB: exactly two row groups.
TEST_F(ParquetSlow, TwoRowGroups) {
  constexpr std::int64_t kRows = 34'000'000;
  const RunResult result = run({"-type", "parquet", "-amount", std::to_string(kRows)});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(stderrLinesAre(result, {runLogBody("parquet", kRows)}));
  ASSERT_EQ(dir_.entries(), std::vector<std::string>{"output.parquet"});
  ParquetExpectation expectation;
  expectation.rows = kRows;
  expectation.rowGroupCount = 2;
  expectation.batchRows = {9830, 5462, 4916};
  keepParquetArtifact(dir_ / "output.parquet", expectation, "slow");
}

// The largest amount that parquet accepts, stopped by a file-size limit that
// falls inside the first row group: that row group is written during an
// append, so the append fails, not the stop.
TEST_F(ParquetSlow, FileSizeLimitInTheFirstRowGroupFailsAnAppend) {
  constexpr rlim_t kLimit = 64 << 20;
  RunOptions options;
  options.fileSizeLimit = kLimit;
  const RunResult result = run({"-type", "parquet", "-amount", "2147483648"}, options);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(
      result, {"INFO Running type=parquet rows=2147483648", "failed to Write write output.parquet: file too large"}));
  ASSERT_EQ(fs::file_size(dir_ / "output.parquet"), kLimit);
  const std::string bytes = readFile(dir_ / "output.parquet");
  EXPECT_EQ(bytes.substr(0, 4), "PAR1");
  EXPECT_NE(bytes.substr(bytes.size() - 4), "PAR1");
}

}  // namespace
}  // namespace samplerows::cli
