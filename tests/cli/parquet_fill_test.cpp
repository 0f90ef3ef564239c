// output.parquet when the file system fills at any byte of the file: a
// file-size limit stepped from 0 to past the full length, through every
// write's first byte and the bytes on either side of it.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_test.h"
#include "unit/parquet_test_file.h"

namespace samplerows::cli {
namespace {

namespace fs = std::filesystem;
namespace testing_file = parquet::testing_file;

const std::string kMagicTooLarge = "failed to NewParquetWriter write output.parquet: file too large";
const std::string kStopTooLarge = "failed to WriteStop write output.parquet: file too large";

// Where each write of the file begins: the leading magic, every page, every
// column and offset index, the footer, its length and the closing magic; and
// the full length.
std::vector<std::size_t> writeStarts(const std::string& bytes) {
  const testing_file::ParsedFile file = testing_file::parseFile(bytes);
  std::vector<std::size_t> starts{0, 4};
  for (const auto& rowGroup : file.chunks) {
    for (const testing_file::ParsedChunk& chunk : rowGroup) {
      for (const testing_file::ParsedPage& page : chunk.pages) starts.push_back(static_cast<std::size_t>(page.offset));
    }
  }
  for (const parquet::format::RowGroup& rowGroup : file.footer.row_groups) {
    for (const parquet::format::ColumnChunk& column : rowGroup.columns) {
      starts.push_back(static_cast<std::size_t>(column.column_index_offset));
      starts.push_back(static_cast<std::size_t>(column.offset_index_offset));
    }
  }
  const auto footer = static_cast<std::size_t>(file.footerOffset);
  starts.push_back(footer);
  starts.push_back(footer + file.footerLength);
  starts.push_back(bytes.size() - 4);
  starts.push_back(bytes.size());
  return starts;
}

// Every write start and its neighbours, every step bytes from 0, and two
// limits past the end.
std::vector<rlim_t> limitsFor(const std::string& full, std::size_t step) {
  std::set<std::size_t> limits;
  for (const std::size_t start : writeStarts(full)) {
    for (const std::size_t limit : {start - 1, start, start + 1}) {
      if (limit <= full.size() + 1) limits.insert(limit);
    }
  }
  for (std::size_t limit = 0; limit < full.size(); limit += step) limits.insert(limit);
  limits.insert(full.size() + 4096);
  return {limits.begin(), limits.end()};
}

// How one run ended and what it left. The file is compared on the spot:
// keeping hundreds of them would make every later fork copy their pages.
struct Outcome {
  rlim_t limit = 0;
  RunResult result;
  std::optional<std::vector<LogLine>> lines;  // when every line has a well-formed header
  std::string problem;
  bool fileExists = false;
  std::size_t fileSize = 0;
  bool prefixOfFull = false;  // the file is the complete file's first fileSize bytes
  bool endsInMagic = false;
};

// Runs the amount once per limit, each in a directory of its own, on a few
// threads at once; full is the file the amount gives without a limit.
std::vector<Outcome> runWithLimits(std::int64_t rows, const std::vector<rlim_t>& limits, const std::string& full) {
  std::vector<Outcome> outcomes(limits.size());
  std::atomic<std::size_t> next{0};
  const auto runSome = [&] {
    WorkDir dir;
    for (std::size_t i = next.fetch_add(1); i < limits.size(); i = next.fetch_add(1)) {
      Outcome& outcome = outcomes[i];
      outcome.limit = limits[i];
      RunOptions options;
      options.args = {"-type", "parquet", "-amount", std::to_string(rows)};
      options.workingDirectory = dir.path().string();
      options.fileSizeLimit = limits[i];
      outcome.result = runBinary(options);
      outcome.lines = parseLogLines(outcome.result.stderrBytes, &outcome.problem);
      outcome.fileExists = fs::exists(dir / "output.parquet");
      if (!outcome.fileExists) continue;
      const std::string file = readFile(dir / "output.parquet");
      fs::remove(dir / "output.parquet");
      outcome.fileSize = file.size();
      outcome.prefixOfFull = file.size() <= full.size() && full.compare(0, file.size(), file) == 0;
      outcome.endsInMagic = file.size() >= 4 && file.compare(file.size() - 4, 4, "PAR1") == 0;
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
  std::vector<std::thread> runners;
  for (unsigned t = 0; t < threads; ++t) runners.emplace_back(runSome);
  for (std::thread& runner : runners) runner.join();
  return outcomes;
}

struct FillCase {
  std::string name;
  std::int64_t rows;
  std::size_t step;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.rows << " rows, every " << c.step << " bytes"; }

class ParquetFillTest : public ::testing::TestWithParam<FillCase> {};

// The appends only encode batches into memory (a row group holds 128 MiB),
// so after the leading magic every write is the stop's: a limit below 4
// fails the magic in the writer's creation, any other limit short of the
// full length fails the stop, and the file keeps exactly the bytes up to
// the limit, never a closing magic.
TEST_P(ParquetFillTest, EveryLimitCutsTheFileWhereItFallsAndFailsTheRightStep) {
  const FillCase& c = GetParam();
  WorkDir referenceDir;
  RunOptions reference;
  reference.args = {"-type", "parquet", "-amount", std::to_string(c.rows)};
  reference.workingDirectory = referenceDir.path().string();
  ASSERT_TRUE(exitedWith(runBinary(reference), 0));
  const std::string full = readFile(referenceDir / "output.parquet");
  const std::vector<rlim_t> limits = limitsFor(full, c.step);
  const std::string runLine = runLogBody("parquet", c.rows);

  for (const Outcome& outcome : runWithLimits(c.rows, limits, full)) {
    SCOPED_TRACE("limit " + std::to_string(outcome.limit) + " of " + std::to_string(full.size()));
    const bool fits = outcome.limit >= full.size();
    EXPECT_TRUE(exitedWith(outcome.result, fits ? 0 : 1));
    if (!outcome.lines) {
      ADD_FAILURE() << outcome.problem;
      continue;
    }
    std::vector<std::string> bodies;
    for (const LogLine& line : *outcome.lines) bodies.push_back(line.body);
    std::vector<std::string> expected{runLine};
    if (!fits) expected.push_back(outcome.limit < 4 ? kMagicTooLarge : kStopTooLarge);
    EXPECT_EQ(bodies, expected);

    const std::size_t kept = std::min<std::size_t>(outcome.limit, full.size());
    EXPECT_TRUE(outcome.fileExists);
    EXPECT_EQ(outcome.fileSize, kept);
    EXPECT_TRUE(outcome.prefixOfFull) << "the bytes differ from the complete file's";
    // Only the complete file, and the bare leading magic, end in a magic.
    if (!fits && kept > 4) {
      EXPECT_FALSE(outcome.endsInMagic);
    }
  }
}

// 30000 rows: four batches encoded by the appends and 4876 rows by the
// stop, tens of pages per column. 20208 rows end exactly on a batch, so the stop
// encodes nothing before it writes the row group.
INSTANTIATE_TEST_SUITE_P(Amounts, ParquetFillTest,
                         ::testing::Values(FillCase{"Rows30000", 30000, 257}, FillCase{"Rows20208", 20208, 1021}),
                         CaseName());

}  // namespace
}  // namespace samplerows::cli
