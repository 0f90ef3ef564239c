/*
 * Checks error texts and the way OutputFile opens, writes and closes files, with the system calls
 * under it replaced by scripted ones. A test queues outcomes in a Script; the scripted open and
 * write take them from the front, and the test then compares the collected bytes, the number of
 * calls and the error. The fixture installs these functions before each test and puts the real
 * ones back afterwards, since systemCalls() is shared by the whole process.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

namespace samplerows {
namespace {

// A scripted system-call layer: each write takes the next planned outcome.
struct Script {
  std::deque<ssize_t> writeResults;  // >= 0: bytes accepted (capped by the request); < 0: -errno
  std::deque<int> openErrors;        // errno values to fail opens with before the real open
  std::string written;
  int writeCalls = 0;
};
// The replacement functions have no parameter for test state, so they find the running fixture's
// script here. It is null outside a FileTest.
Script* script = nullptr;

int scriptedOpen(const char* path, int flags, mode_t mode) {
  // Queued errors are used up one per call; once the queue is empty the file is really opened.
  if (!script->openErrors.empty()) {
    errno = script->openErrors.front();
    script->openErrors.pop_front();
    return -1;
  }
  return realSystemCalls().open(path, flags, mode);
}

ssize_t scriptedWrite(int, const void* data, size_t size) {
  ++script->writeCalls;
  // With nothing planned, the whole request is accepted.
  ssize_t planned = static_cast<ssize_t>(size);
  if (!script->writeResults.empty()) {
    planned = script->writeResults.front();
    script->writeResults.pop_front();
  }
  // A plan of -ENOSPC becomes errno ENOSPC and a return of -1, as a real write reports it.
  if (planned < 0) {
    errno = static_cast<int>(-planned);
    return -1;
  }
  // The cap lets a case say 100 for "the rest": with 4 bytes left, 4 are taken.
  const size_t taken = std::min(size, static_cast<size_t>(planned));
  script->written.append(static_cast<const char*>(data), taken);
  return static_cast<ssize_t>(taken);
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("samplerows-file-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // Set before the scripted calls are installed, because they dereference it; TearDown goes the
    // other way round.
    script = &script_;
    systemCalls() = SystemCalls{scriptedOpen, scriptedWrite, realSystemCalls().close};
  }
  void TearDown() override {
    systemCalls() = realSystemCalls();
    script = nullptr;
    std::filesystem::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  Script script_;
  std::filesystem::path dir_;
};

TEST(ErrorText, LowerCaseFirstLetterNoFullStop) {
  EXPECT_EQ(errorText(EACCES), "permission denied");
  EXPECT_EQ(errorText(EISDIR), "is a directory");
  EXPECT_EQ(errorText(ENOSPC), "no space left on device");
  EXPECT_EQ(errorText(EFBIG), "file too large");
  EXPECT_EQ(errorText(EIO), "input/output error");
  EXPECT_EQ(errorText(EPIPE), "broken pipe");
  // A number the system has no text for falls back to the number itself.
  EXPECT_EQ(errorText(99999), "errno 99999");
}

TEST(FileErrorMessage, OperationPathReason) {
  const Error e = fileError("open", "output.csv", EACCES);
  EXPECT_EQ(e.message(), "open output.csv: permission denied");
  EXPECT_EQ(e.errorNumber(), EACCES);
}

TEST(ErrorWrap, MessageAndCause) {
  // The message joins both texts with a space and leaves their case alone, while the inner error
  // stays reachable as the cause.
  const Error e = Error::wrap("failed to Write", Error("write output.parquet: file too large"));
  EXPECT_EQ(e.message(), "failed to Write write output.parquet: file too large");
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->message(), "write output.parquet: file too large");
  EXPECT_EQ(e.cause()->cause(), nullptr);
}

TEST_F(FileTest, InterruptedOpenIsRepeated) {
  // Three interruptions, then the real open: the caller must see success and a usable descriptor.
  script_.openErrors = {EINTR, EINTR, EINTR};
  OutputFile file;
  ASSERT_FALSE(OutputFile::open(path("a"), file).has_value());
  EXPECT_GE(file.descriptor(), 0);
  const int flags = ::fcntl(file.descriptor(), F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_NE(::fcntl(file.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_FALSE(file.close().has_value());
}

TEST_F(FileTest, OpenFailureIsTheFileError) {
  // EINTR is retried, EACCES ends the attempt. The script fails both calls, so the relative path
  // never reaches the real open.
  script_.openErrors = {EINTR, EACCES};
  OutputFile file;
  const MaybeError error = OutputFile::open("output.csv", file);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "open output.csv: permission denied");
}

TEST_F(FileTest, OpenTruncatesAndCreatesWith0666BeforeUmask) {
  // The mask is set to a known value, since 0666 without the bits of 022 gives the expected 0644,
  // and is put back right after the open.
  const mode_t old = ::umask(022);
  OutputFile file;
  ASSERT_FALSE(OutputFile::open(path("new"), file).has_value());
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_FALSE(file.write("0123456789").has_value());
  EXPECT_FALSE(file.close().has_value());

  OutputFile again;
  ASSERT_FALSE(OutputFile::open(path("new"), again).has_value());
  ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_FALSE(again.close().has_value());
}

struct WriteCase {
  const char* name;
  std::deque<ssize_t> results;
  std::string expectedError;  // empty: success
  std::string expectedWritten;
  int expectedCalls;
};

// Adds the case parameter to FileTest, so the scripted calls are in place for each case.
class WriteRetryTest : public FileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRetryTest, Outcome) {
  const WriteCase& c = GetParam();
  OutputFile file;
  ASSERT_FALSE(OutputFile::open(path("w"), file).has_value());
  script_.writeResults = c.results;
  const MaybeError error = file.write("abcdefghij");
  if (c.expectedError.empty()) {
    EXPECT_FALSE(error.has_value()) << error->message();
  } else {
    ASSERT_TRUE(error.has_value());
    std::string expected = c.expectedError;
    // The temporary path is known only at run time, so the table holds the placeholder PATH.
    expected.replace(expected.find("PATH"), 4, path("w"));
    EXPECT_EQ(error->message(), expected);
  }
  EXPECT_EQ(script_.written, c.expectedWritten);
  // The call count shows that writing stops once the data is out or an error is final.
  EXPECT_EQ(script_.writeCalls, c.expectedCalls);
  EXPECT_FALSE(file.close().has_value());
}

// PartialWritesContinue takes 3, 3 and then the last 4 of the ten bytes, in three calls.
// InterruptedWriteRepeated needs four, because an interrupted call accepts nothing and is made
// again with the same data. After a failure the bytes already accepted remain, as "abcdef" shows.
// A write that accepts 0 bytes is an error, which keeps the loop from running forever.
INSTANTIATE_TEST_SUITE_P(
    Writes, WriteRetryTest,
    ::testing::Values(WriteCase{"Whole", {}, "", "abcdefghij", 1},
                      WriteCase{"PartialWritesContinue", {3, 3, 100}, "", "abcdefghij", 3},
                      WriteCase{"InterruptedWriteRepeated", {-EINTR, 4, -EINTR, 100}, "", "abcdefghij", 4},
                      WriteCase{
                          "FailureAfterPartial", {6, -ENOSPC}, "write PATH: no space left on device", "abcdef", 2},
                      WriteCase{"AcceptsNothing", {5, 0}, "write PATH: unexpected EOF", "abcde", 2}),
    [](const ::testing::TestParamInfo<WriteCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace samplerows
