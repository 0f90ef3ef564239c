// output.parquet as the user finds it: complete files (kept for the readers),
// the exact empty file, and what is left when creating or writing fails.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "cli/parquet_artifacts.h"
#include "cli/parquet_expectation.h"

namespace samplerows::cli {
namespace {

namespace fs = std::filesystem;

// Tests that pass no -amount expect this line, so they rely on a default of 1000 rows.
const std::string kRunningParquet1000 = "INFO Running type=parquet rows=1000";
const std::string kStopTooLarge = "failed to WriteStop write output.parquet: file too large";

// Shifts each byte into place, lowest first, so the host's byte order does not matter: f0 01 00 00
// gives 240 + 256 = 496. The cast to unsigned char keeps a byte of 0x80 or more from
// sign-extending over its neighbours. The caller must make sure that at + 4 lies within the
// string.
std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// Both magics present and a footer length that fits between them.
::testing::AssertionResult isCompleteParquet(const std::string& bytes) {
  // 12 bytes are the two magics and the footer length. The size is tested first because the
  // subtractions here and below are unsigned and would wrap on a shorter file.
  if (bytes.size() < 12 || bytes.compare(0, 4, "PAR1") != 0 || bytes.compare(bytes.size() - 4, 4, "PAR1") != 0) {
    return ::testing::AssertionFailure() << "no PAR1 at both ends of " << bytes.size() << " bytes";
  }
  const std::uint32_t footer = littleEndian32(bytes, bytes.size() - 8);
  // A file of 200 bytes can hold a footer of at most 188.
  if (footer == 0 || footer > bytes.size() - 12) {
    return ::testing::AssertionFailure() << "footer length " << footer << " in a file of " << bytes.size();
  }
  return ::testing::AssertionSuccess();
}

// Runs the amount as parquet in a directory of its own and returns the file.
std::string referenceParquet(std::int64_t rows) {
  // The separate directory leaves the fixture's dir_ untouched, so a test can compare its own
  // output.parquet with this one. A bad exit is recorded with EXPECT, since ASSERT needs a
  // function that returns void.
  WorkDir dir;
  RunOptions options;
  options.args = {"-type", "parquet", "-amount", std::to_string(rows)};
  options.workingDirectory = dir.path().string();
  const RunResult result = runBinary(options);
  EXPECT_TRUE(exitedWith(result, 0));
  return readFile(dir / "output.parquet");
}

// CliTest already brings the gtest fixture base, so the row count comes in through
// WithParamInterface; TestWithParam would add a second one.
class ParquetRowsTest : public CliTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(ParquetRowsTest, WritesACompleteFile) {
  const std::int64_t rows = GetParam();
  const RunResult result = run({"-type", "parquet", "-amount", std::to_string(rows)});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(stderrLinesAre(result, {runLogBody("parquet", rows)}));
  // ASSERT stops the test here, so the file is read and kept for the readers only when it is the
  // sole entry.
  ASSERT_EQ(dir_.entries(), std::vector<std::string>{"output.parquet"});
  EXPECT_TRUE(isCompleteParquet(readFile(dir_ / "output.parquet")));
  // The check above covers just the magics and the footer length. Row groups and pages are left to
  // the readers, which get the expectation along with the file.
  keepParquetArtifact(dir_ / "output.parquet", singleRowGroupExpectation(rows));
}

// 9830, 15292 and 20208 rows end exactly on a flushed batch; 9831 and 10000
// leave a short batch for the stop; 300000 rows make 59 batches.
INSTANTIATE_TEST_SUITE_P(Amounts, ParquetRowsTest,
                         ::testing::Values(0, -1, 1, 2, 3, 5, 170, 1000, 9830, 9831, 10000, 15292, 20208, 300000),
                         RowsName());

using ParquetTest = CliTest;

// The expectations that the readers get, against the figures known for
// these amounts.
TEST_F(ParquetTest, ExpectedLayoutOfKnownAmounts) {
  // Dereferences dataPages unchecked, so it relies on singleRowGroupExpectation filling it in.
  const auto pages = [](std::int64_t rows) { return *singleRowGroupExpectation(rows).dataPages; };
  using Counts = std::vector<std::int64_t>;
  EXPECT_EQ(pages(1000).id, (Counts{250, 250, 250, 250}));
  EXPECT_EQ(pages(1000).sport, (Counts{250, 250, 250, 250}));
  EXPECT_EQ(pages(1).food, (Counts{1}));
  // Slices take the batch size divided by four, rounded up: 5 rows give slices of 2, 2 and 1, and
  // the fourth is empty and adds no page.
  EXPECT_EQ(pages(5).id, (Counts{2, 2, 1}));
  // The batch of 9830 rows gives three slices of 2458 and one of 2456. Cut at 2049 values they
  // become 2049 + 409 and, for the last, 2049 + 407. The final 1 is the row left for the stop.
  EXPECT_EQ(pages(9831).id, (Counts{2049, 409, 2049, 409, 2049, 409, 2049, 407, 1}));
  EXPECT_EQ(pages(9831).food, (Counts{1639, 819, 1639, 819, 1639, 819, 1639, 817, 1}));
  // The 170 rows after the first batch add four pages to each column. A slice of 2458 makes two
  // "id" or "food" pages but three "sport" pages (820 + 820 + 818), hence 8 + 4 = 12 against 12 +
  // 4 = 16.
  EXPECT_EQ(pages(10000).id.size(), 12u);
  EXPECT_EQ(pages(10000).sport.size(), 16u);
  EXPECT_EQ(pages(10000).food.size(), 12u);
  // 9830 + 5462 + 4916 = 20208, so this amount leaves no remainder and one row more adds a batch
  // of 1.
  EXPECT_EQ(rowBatches(20208), (Counts{9830, 5462, 4916}));
  EXPECT_EQ(rowBatches(20209), (Counts{9830, 5462, 4916, 1}));
  EXPECT_TRUE(singleRowGroupExpectation(0).rowGroups->empty());
}

// Builds the string from a range, not from a C string, so that zero bytes are kept and do not end
// it.
std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

// With no rows the file is fully determined: magic, footer, length, magic.
TEST_F(ParquetTest, ZeroRowsGiveTheExactEmptyFile) {
  // Each leaf: type, type_length 0, repetition REQUIRED, name, [converted_type UTF8],
  // scale 0, precision 0, field_id 0, [logicalType STRING].
  const std::string leafHead = bytes({0x15, 0x00, 0x15, 0x00});
  const std::string plainTail = bytes({0x35, 0x00, 0x15, 0x00, 0x15, 0x00, 0x00});
  const std::string textTail = bytes({0x25, 0x00, 0x15, 0x00, 0x15, 0x00, 0x15, 0x00, 0x1c, 0x1c, 0x00, 0x00, 0x00});
  const std::string footer = bytes({0x15, 0x02}) +  // version 1
                             bytes({0x19, 0x4c}) +  // schema: 4 elements
                             bytes({0x35, 0x00, 0x18, 0x06}) + "schema" + bytes({0x15, 0x06, 0x00}) +  // root
                             bytes({0x15, 0x02}) + leafHead + bytes({0x18, 0x02}) + "id" + plainTail +
                             bytes({0x15, 0x0c}) + leafHead + bytes({0x18, 0x05}) + "sport" + textTail +
                             bytes({0x15, 0x0c}) + leafHead + bytes({0x18, 0x04}) + "food" + textTail +
                             bytes({0x16, 0x00}) +                               // num_rows 0
                             bytes({0x19, 0x0c}) +                               // row_groups: none
                             bytes({0x28, 0x18}) + "samplerows version 0.1.0" +  // created_by
                             bytes({0x00});
  std::string expected = "PAR1" + footer;
  // The length is taken from the footer built above and stored low byte first, the order that
  // littleEndian32 reads.
  for (std::size_t i = 0; i < 4; ++i) expected += static_cast<char>((footer.size() >> (8 * i)) & 0xff);
  expected += "PAR1";

  // A negative amount must give the same file as zero. The second run finds the first one's file
  // in place and has to replace it.
  for (const char* amount : {"0", "-5"}) {
    const RunResult result = run({"-type", "parquet", "-amount", amount});
    EXPECT_TRUE(exitedWith(result, 0));
    EXPECT_EQ(readFile(dir_ / "output.parquet"), expected) << "amount " << amount;
  }
}

// 20208 rows span three batches, each split among four workers, so the order in which the workers
// finish must not show in the file.
TEST_F(ParquetTest, SameRowsGiveTheSameBytes) { EXPECT_EQ(referenceParquet(20208), referenceParquet(20208)); }

TEST_F(ParquetTest, ReplacesAnExistingFileAndKeepsItsMode) {
  // The old content is far longer than a file of 1000 rows, so a run that failed to truncate would
  // leave a tail of x and break the comparison. Mode 0600 differs from what a new file gets under
  // a common mask such as 022.
  writeFile(dir_ / "output.parquet", std::string(200000, 'x'), 0600);
  const RunResult result = run({"-type", "parquet"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(readFile(dir_ / "output.parquet"), referenceParquet(1000));
  EXPECT_EQ(permissionBits(dir_ / "output.parquet"), 0600u);
}

TEST_F(ParquetTest, NewFileGetsReadWriteForAllLessTheMask) {
  for (const auto& [mask, expected] : {std::pair<mode_t, mode_t>{0, 0666}, {077, 0600}}) {
    // An existing file keeps its mode, so without the removal the second pass would still see 0666
    // from the first. Removing a file that is not there is no error.
    fs::remove(dir_ / "output.parquet");
    RunOptions options;
    options.umask = mask;
    EXPECT_TRUE(exitedWith(run({"-type", "parquet", "-amount", "1"}, options), 0));
    EXPECT_EQ(permissionBits(dir_ / "output.parquet"), expected) << "umask " << std::oct << mask;
  }
}

TEST_F(ParquetTest, DirectoryInTheWayFailsTheFileWriter) {
  fs::create_directory(dir_ / "output.parquet");
  const RunResult result = run({"-type", "parquet"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(
      result, {kRunningParquet1000, "failed to NewLocalFileWriter open output.parquet: is a directory"}));
  // The failed run must neither remove the directory nor put anything into it.
  EXPECT_TRUE(fs::is_empty(dir_ / "output.parquet"));
}

TEST_F(ParquetTest, FullDeviceFailsTheMagicInTheParquetWriter) {
  // /dev/full can be opened but refuses each write with ENOSPC, so the error moves from opening
  // the file to the first write, the leading magic.
  fs::create_symlink("/dev/full", dir_ / "output.parquet");
  const RunResult result = run({"-type", "parquet"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(
      result, {kRunningParquet1000, "failed to NewParquetWriter write output.parquet: no space left on device"}));
}

// With 1000 rows every page is written by the stop, so a file-size limit
// anywhere after the leading magic fails the stop; the file keeps exactly the
// bytes up to the limit.
TEST_F(ParquetTest, FileSizeLimitCutsTheFileWhereItFalls) {
  const std::string full = referenceParquet(1000);
  ASSERT_TRUE(isCompleteParquet(full));
  const std::size_t size = full.size();
  // The footer starts at size - 8 - footer. With a size of 1000 and a footer of 300 that is 692: a
  // limit of 692 keeps none of the footer, and 691 also loses the last byte before it.
  const std::uint32_t footer = littleEndian32(full, size - 8);
  struct Cut {
    std::size_t limit;
    std::string error;
  };
  const std::vector<Cut> cuts = {
      {0, "failed to NewParquetWriter write output.parquet: file too large"},
      {3, "failed to NewParquetWriter write output.parquet: file too large"},
      {4, kStopTooLarge},                      // magic fits, the first page does not
      {5, kStopTooLarge},                      // inside the first page
      {size / 2, kStopTooLarge},               // somewhere in the row group
      {size - 8 - footer - 1, kStopTooLarge},  // inside the last offset index
      {size - 8 - footer, kStopTooLarge},      // the footer does not fit
      {size - 9, kStopTooLarge},               // inside the footer
      {size - 8, kStopTooLarge},               // the footer length does not fit
      {size - 4, kStopTooLarge},               // the closing magic does not fit
      {size - 1, kStopTooLarge},
  };
  for (const Cut& cut : cuts) {
    // A fresh file for each limit makes sure that the bytes compared below come from this run.
    fs::remove(dir_ / "output.parquet");
    RunOptions options;
    options.fileSizeLimit = cut.limit;
    const RunResult result = run({"-type", "parquet"}, options);
    EXPECT_TRUE(exitedWith(result, 1)) << "limit " << cut.limit;
    EXPECT_TRUE(stderrLinesAre(result, {kRunningParquet1000, cut.error})) << "limit " << cut.limit;
    const std::string left = readFile(dir_ / "output.parquet");
    EXPECT_EQ(left, full.substr(0, cut.limit)) << "limit " << cut.limit;
    // At exactly 4 bytes the leading magic is also the end of the file. Below 4 the subtraction
    // would wrap and substr would throw.
    if (left.size() > 4) {
      EXPECT_NE(left.substr(left.size() - 4), "PAR1") << "limit " << cut.limit;
    }
  }

  fs::remove(dir_ / "output.parquet");
  RunOptions exact;
  // The limit is the largest size allowed, so a write that ends exactly on it succeeds.
  exact.fileSizeLimit = size;
  EXPECT_TRUE(exitedWith(run({"-type", "parquet"}, exact), 0));
  EXPECT_EQ(readFile(dir_ / "output.parquet"), full);
}

TEST_F(ParquetTest, UnwritableDirectoryIsPermissionDenied) {
  fs::permissions(dir_.path(), fs::perms(0555));
  RunOptions options;
  // Root is not bound by permission bits, so under root the child has to run as another user for
  // the mode 0555 to count.
  options.unprivileged = true;
  const RunResult result = run({"-type", "parquet"}, options);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(
      result, {kRunningParquet1000, "failed to NewLocalFileWriter open output.parquet: permission denied"}));
  EXPECT_TRUE(dir_.entries().empty());
}

TEST_F(ParquetTest, WriteOnlyFileIsPermissionDeniedAndKeepsContent) {
  // The other user needs search permission on the directory, so that the refusal comes from the
  // file's own mode.
  fs::permissions(dir_.path(), fs::perms(0755));
  // The file may be written but not read, so the expected refusal means that the program opens it
  // for reading as well. It must come before any truncation.
  writeFile(dir_ / "output.parquet", "keep me", 0222);
  RunOptions options;
  options.unprivileged = true;
  const RunResult result = run({"-type", "parquet"}, options);
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(
      result, {kRunningParquet1000, "failed to NewLocalFileWriter open output.parquet: permission denied"}));
  // Gives read permission back, which the test itself needs when it does not run as root.
  fs::permissions(dir_ / "output.parquet", fs::perms(0644));
  EXPECT_EQ(readFile(dir_ / "output.parquet"), "keep me");
}

// Row numbers from 2^31 on do not fit the INT32 id column: such an amount is
// refused before the file is touched.
class ParquetTooManyRowsTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ParquetTooManyRowsTest, IsRefusedWithoutCreatingAFile) {
  const std::string& amount = GetParam();
  const std::string fatal =
      "amount " + amount + " is too large for parquet: row numbers above 2147483647 do not fit the INT32 id column";
  const RunResult fresh = run({"-type", "parquet", "-amount", amount});
  EXPECT_TRUE(exitedWith(fresh, 1));
  EXPECT_TRUE(stderrLinesAre(fresh, {runLogBody("parquet", std::stoll(amount)), fatal}));
  EXPECT_TRUE(dir_.entries().empty());

  writeFile(dir_ / "output.parquet", "old file", 0640);
  // Taken after the file is written and before the run, as the state that the refused run must
  // leave alone.
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "output.parquet").c_str(), &before), 0);
  const RunResult existing = run({"-type", "parquet", "-amount", amount});
  EXPECT_TRUE(exitedWith(existing, 1));
  EXPECT_TRUE(stderrLinesAre(existing, {runLogBody("parquet", std::stoll(amount)), fatal}));
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "output.parquet").c_str(), &after), 0);
  EXPECT_EQ(readFile(dir_ / "output.parquet"), "old file");
  // The same inode rules out a replacement by a new file, and the same modification time, down to
  // nanoseconds, rules out a rewrite with equal content.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// 2147483649 is the smallest refused amount: 2147483648 rows, numbered from 0, end at 2147483647,
// the INT32 maximum. 4294967296 is 2^32, which would become 0 if cut to 32 bits, and the last
// value is the largest that std::stoll can parse into 64 bits.
INSTANTIATE_TEST_SUITE_P(Amounts, ParquetTooManyRowsTest,
                         ::testing::Values("2147483649", "4294967296", "9223372036854775807"),
                         [](const ::testing::TestParamInfo<std::string>& tested) { return "Rows" + tested.param; });

}  // namespace
}  // namespace samplerows::cli
