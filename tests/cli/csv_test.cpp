// output.csv as the user finds it: its bytes, its permission bits, and what
// is left when creating or writing it fails.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test.h"

namespace samplerows::cli {
namespace {

namespace fs = std::filesystem;

// The first log line of a run without arguments, which writes csv with 1000 rows; the failure
// tests expect it ahead of their error line.
const std::string kRunningCsv1000 = "INFO Running type=csv rows=1000";

// The parameter is the value given to -amount.
class CsvRowsTest : public CliTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(CsvRowsTest, WritesExactlyTheRows) {
  const std::int64_t rows = GetParam();
  const RunResult result = run({"-amount", std::to_string(rows)});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(stderrLinesAre(result, {runLogBody("csv", rows)}));
  // The whole directory is compared, so a leftover temporary file would fail the test too.
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"output.csv"});
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(rows));
}

// 11 is the first amount with a two-digit row number, since rows count from 0; zero and the
// negative amounts cover the edge where counting up has nothing to do.
INSTANTIATE_TEST_SUITE_P(Amounts, CsvRowsTest, ::testing::Values(0, 1, 3, 11, 1000, 12345, -1, -1000), RowsName());

using CsvTest = CliTest;

TEST_F(CsvTest, KnownSizesAndBytes) {
  // Pins the csvRows helper to literal bytes, because the other tests take their expected content
  // from it.
  EXPECT_EQ(csvRows(3), "0,ice hockey,pizza\n1,ice hockey,pizza\n2,ice hockey,pizza\n");
  // A row is its number plus 18 bytes. The numbers 0 to 999 take 10 + 180 + 2700 = 2890 digits,
  // and 1000 times 18 is 18000, together 20890.
  EXPECT_EQ(csvRows(1000).size(), 20890u);

  const RunResult result = run({});
  EXPECT_TRUE(exitedWith(result, 0));
  const std::string content = readFile(dir_ / "output.csv");
  EXPECT_EQ(content.size(), 20890u);
  EXPECT_EQ(content.substr(0, 19), "0,ice hockey,pizza\n");
  // The last row has a three-digit number, hence 3 + 18 = 21 bytes.
  EXPECT_EQ(content.substr(content.size() - 21), "999,ice hockey,pizza\n");
  // Row 9 is followed by row 10 on the next line.
  EXPECT_NE(content.find("9,ice hockey,pizza\n10,ice hockey,pizza\n"), std::string::npos);
}

TEST_F(CsvTest, TruncatesALongerFileAndKeepsItsMode) {
  // Far longer than the 57 bytes of three rows, so any old content left behind would show as a
  // tail of x.
  writeFile(dir_ / "output.csv", std::string(100000, 'x'), 0640);
  const RunResult result = run({"-amount", "3"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(3));
  EXPECT_EQ(permissionBits(dir_ / "output.csv"), 0640u);
}

// With no row to write, the old content must go by the truncation alone.
TEST_F(CsvTest, ZeroRowsEmptiesAnExistingFile) {
  writeFile(dir_ / "output.csv", "old content\n", 0600);
  const RunResult result = run({"-amount", "0"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(readFile(dir_ / "output.csv"), "");
  EXPECT_EQ(permissionBits(dir_ / "output.csv"), 0600u);
}

TEST_F(CsvTest, NewFileGetsReadWriteForAllLessTheMask) {
  for (const auto& [mask, expected] : {std::pair<mode_t, mode_t>{0, 0666}, {022, 0644}, {027, 0640}}) {
    // The mask counts only when a file is created, so the file of the round before has to go. On
    // the first round there is none, and remove accepts that.
    fs::remove(dir_ / "output.csv");
    RunOptions options;
    options.umask = mask;
    const RunResult result = run({"-amount", "1"}, options);
    EXPECT_TRUE(exitedWith(result, 0));
    // The mask's bits are taken out of 0666: 022 leaves 0644, and 027 leaves 0640.
    EXPECT_EQ(permissionBits(dir_ / "output.csv"), expected) << "umask " << std::oct << mask;
  }
}

TEST_F(CsvTest, FollowsASymbolicLink) {
  // The target does not exist yet, so the run has to create it through the link. Its relative name
  // is resolved from the link's directory.
  fs::create_symlink("target.txt", dir_ / "output.csv");
  const RunResult result = run({"-amount", "2"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(fs::is_symlink(dir_ / "output.csv"));
  EXPECT_EQ(readFile(dir_ / "target.txt"), csvRows(2));
}

TEST_F(CsvTest, DirectoryInTheWayIsAnOpenError) {
  fs::create_directory(dir_ / "output.csv");
  const RunResult result = run({});
  EXPECT_TRUE(exitedWith(result, 1));
  // The Running line comes first, which shows that it is logged before the file is opened.
  EXPECT_TRUE(stderrLinesAre(result, {kRunningCsv1000, "open output.csv: is a directory"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "output.csv"));
}

TEST_F(CsvTest, FullDeviceIsAWriteError) {
  // /dev/full can be opened, but a write to it fails for lack of space, so the error comes from
  // the write step.
  fs::create_symlink("/dev/full", dir_ / "output.csv");
  const RunResult result = run({});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(result, {kRunningCsv1000, "write output.csv: no space left on device"}));
}

TEST_F(CsvTest, ZeroRowsOnAFullDeviceMakesNoWrite) {
  fs::create_symlink("/dev/full", dir_ / "output.csv");
  const RunResult result = run({"-amount", "0"});
  // An attempted write of data would have failed and given status 1.
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(stderrLinesAre(result, {"INFO Running type=csv rows=0"}));
}

// The file-size limit stops the rows where it falls, inside a row or right
// after one; the file keeps every byte up to the limit.
class CsvFileSizeLimitTest : public CliTest, public ::testing::WithParamInterface<rlim_t> {};

TEST_P(CsvFileSizeLimitTest, StopsAtTheLimitWithFileTooLarge) {
  RunOptions options;
  options.fileSizeLimit = GetParam();
  const RunResult result = run({}, options);
  // An exit with status 1 also shows that SIGXFSZ did not kill the process when it met the limit.
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(result, {kRunningCsv1000, "write output.csv: file too large"}));
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(1000).substr(0, GetParam()));
}

// 18 stops just before the first line feed and 19 just after it; 57 ends after three whole rows,
// 1000 falls ten bytes into row 50, and 20889 is one byte short of the full file.
INSTANTIATE_TEST_SUITE_P(Limits, CsvFileSizeLimitTest, ::testing::Values(1, 18, 19, 57, 1000, 20889),
                         [](const ::testing::TestParamInfo<rlim_t>& tested) {
                           return "Bytes" + std::to_string(tested.param);
                         });

TEST_F(CsvTest, FileThatJustFitsTheLimitIsWritten) {
  RunOptions options;
  // Exactly the size of the default output, one byte more than the largest limit that fails above.
  options.fileSizeLimit = 20890;
  const RunResult result = run({}, options);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(stderrLinesAre(result, {kRunningCsv1000}));
  EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(1000));
}

TEST_F(CsvTest, UnwritableDirectoryIsPermissionDenied) {
  fs::permissions(dir_.path(), fs::perms(0555));
  RunOptions options;
  // Permission bits do not hold back a privileged user, so the run would succeed if the tests
  // themselves run as root.
  options.unprivileged = true;
  const RunResult result = run({}, options);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(result, {kRunningCsv1000, "open output.csv: permission denied"}));
  EXPECT_TRUE(dir_.entries().empty());
}

// Reading and writing are both asked for, so a file that may only be written,
// or only be read, cannot be opened; it keeps its content.
class CsvUnopenableFileTest : public CliTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(CsvUnopenableFileTest, IsPermissionDeniedAndKeepsContent) {
  // Lets the unprivileged run reach the file, so that the refusal comes from the file's own mode
  // and not from the directory.
  fs::permissions(dir_.path(), fs::perms(0755));
  writeFile(dir_ / "output.csv", "keep me\n", GetParam());
  RunOptions options;
  options.unprivileged = true;
  const RunResult result = run({}, options);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(result, {kRunningCsv1000, "open output.csv: permission denied"}));
  // Modes 0222 and 0 would keep an ordinary user's test from reading the content back.
  fs::permissions(dir_ / "output.csv", fs::perms(0644));
  EXPECT_EQ(readFile(dir_ / "output.csv"), "keep me\n");
}

// Write only, read only, and neither.
INSTANTIATE_TEST_SUITE_P(Modes, CsvUnopenableFileTest, ::testing::Values(0222, 0444, 0),
                         [](const ::testing::TestParamInfo<mode_t>& tested) {
                           // Spells the mode in octal, one digit for each group of three bits:
                           // 0222 gives "Mode222", where plain to_string would give 146, and 0
                           // gives "Mode000".
                           return "Mode" + std::to_string(tested.param >> 6) + std::to_string((tested.param >> 3) & 7) +
                                  std::to_string(tested.param & 7);
                         });

}  // namespace
}  // namespace samplerows::cli
