// Standard error that is closed, full or a broken pipe when the program
// starts: the run goes on (or dies by SIGPIPE) and the files stay right.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "cli/parquet_artifacts.h"

namespace samplerows::cli {
namespace {

namespace fs = std::filesystem;

// Twelve bytes is the least a Parquet file can have: leading magic, a 4-byte footer length and
// trailing magic. The size test comes first because it keeps bytes.size() - 4 from wrapping on a
// short string. The footer itself is not parsed here.
bool isCompleteParquet(const std::string& bytes) {
  return bytes.size() >= 12 && bytes.compare(0, 4, "PAR1") == 0 && bytes.compare(bytes.size() - 4, 4, "PAR1") == 0;
}

using StderrTest = CliTest;

// With descriptor 2 free, the next file opened would get number 2, and text meant for standard
// error could land in the CSV. Comparing the whole file catches even one stray line. Without
// -amount the run writes 1000 rows.
TEST_F(StderrTest, ClosedStderrLeavesTheCsvExact) {
  RunOptions options;
  options.stderrMode = StderrMode::kClosed;
  const RunResult result = run({}, options);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"output.csv"});
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(1000));
}

TEST_F(StderrTest, AllStandardDescriptorsClosedLeavesTheCsvExact) {
  // Closing 0, 1 and 2 together leaves three low numbers for the program's own opens to fall into.
  RunOptions options;
  options.stderrMode = StderrMode::kClosed;
  options.closeStdin = true;
  options.closeStdout = true;
  const RunResult result = run({"-amount", "7"}, options);
  EXPECT_TRUE(result.exited && result.status == 0) << ::testing::PrintToString(result);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"output.csv"});
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(7));
}

TEST_F(StderrTest, ClosedStderrKeepsTheFailureStatus) {
  // A directory in the output's place makes opening it for writing fail, even for root, whom
  // permission bits would not stop. The status must then report the failure, as no message can.
  fs::create_directory(dir_ / "output.csv");
  RunOptions options;
  options.stderrMode = StderrMode::kClosed;
  EXPECT_TRUE(exitedWith(run({}, options), 1));
}

TEST_F(StderrTest, ClosedStderrLeavesTheParquetFileWhole) {
  RunOptions options;
  options.stderrMode = StderrMode::kClosed;
  options.closeStdin = true;
  const RunResult result = run({"-type", "parquet"}, options);
  EXPECT_TRUE(exitedWith(result, 0));
  // A fatal check, because reading a missing file below would throw.
  ASSERT_EQ(dir_.entries(), std::vector<std::string>{"output.parquet"});
  EXPECT_TRUE(isCompleteParquet(readFile(dir_ / "output.parquet")));
  keepParquetArtifact(dir_ / "output.parquet", singleRowGroupExpectation(1000));
}

TEST_F(StderrTest, FullStderrLosesTheLineButNotTheRun) {
  RunOptions options;
  options.stderrMode = StderrMode::kDevFull;
  EXPECT_TRUE(exitedWith(run({"-amount", "4"}, options), 0));
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(4));

  // The second run shares the directory, so the CSV has to go before the entries can be compared
  // with the Parquet file alone.
  fs::remove(dir_ / "output.csv");
  EXPECT_TRUE(exitedWith(run({"-type", "parquet", "-amount", "4"}, options), 0));
  ASSERT_EQ(dir_.entries(), std::vector<std::string>{"output.parquet"});
  EXPECT_TRUE(isCompleteParquet(readFile(dir_ / "output.parquet")));
  keepParquetArtifact(dir_ / "output.parquet", singleRowGroupExpectation(4));
}

TEST_F(StderrTest, FullStderrKeepsTheFailureStatus) {
  fs::create_directory(dir_ / "output.parquet");
  RunOptions options;
  options.stderrMode = StderrMode::kDevFull;
  EXPECT_TRUE(exitedWith(run({"-type", "parquet"}, options), 1));
  // This run fails on its type argument, the one above on the directory at its output path; both
  // must give 1 although the message is lost.
  EXPECT_TRUE(exitedWith(run({"-type", "none"}, options), 1));
}

struct BrokenPipeCase {
  std::string name;
  std::vector<std::string> args;
  SigpipeState sigpipe;
};

// Makes a failing case show its name in the test output.
void PrintTo(const BrokenPipeCase& c, std::ostream* os) { *os << c.name; }

// CliTest is already a fixture, so the parameter comes in through WithParamInterface instead of
// TestWithParam.
class BrokenPipeTest : public CliTest, public ::testing::WithParamInterface<BrokenPipeCase> {};

// The run log line is the first write to standard error; it must kill the
// process before any file is created, whatever SIGPIPE state was inherited.
TEST_P(BrokenPipeTest, DiesBySigpipeBeforeCreatingAFile) {
  RunOptions options;
  options.stderrMode = StderrMode::kBrokenPipe;
  // With SIGPIPE ignored or blocked, a write to a broken pipe normally just returns EPIPE, so in
  // those cases death by the signal needs the program's own doing.
  options.sigpipe = GetParam().sigpipe;
  const RunResult result = run(GetParam().args, options);
  EXPECT_TRUE(killedBy(result, SIGPIPE));
  EXPECT_TRUE(dir_.entries().empty());
}

// The last case would exit with status 1 if standard error worked; its death by SIGPIPE shows that
// the log line is written before the unknown type ends the run.
const BrokenPipeCase kBrokenPipeCases[] = {
    {"Csv", {}, SigpipeState::kDefault},
    {"CsvSigpipeIgnored", {}, SigpipeState::kIgnored},
    {"CsvSigpipeBlocked", {}, SigpipeState::kBlocked},
    {"Parquet", {"-type", "parquet"}, SigpipeState::kDefault},
    {"ParquetSigpipeIgnored", {"-type", "parquet"}, SigpipeState::kIgnored},
    {"ParquetSigpipeBlocked", {"-type", "parquet"}, SigpipeState::kBlocked},
    {"UnknownTypeSigpipeIgnored", {"-type", "none"}, SigpipeState::kIgnored},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenPipeTest, ::testing::ValuesIn(kBrokenPipeCases), CaseName());

}  // namespace
}  // namespace samplerows::cli
