/*
 * Tests the log writer from the text of single attributes up to the bytes on a descriptor and the
 * way the process ends. Two replaceable globals make this possible: logOutput() supplies
 * descriptor, clock and zone, and systemCalls() supplies the write call. LogTest sets a fixed time
 * before each test and puts the real settings back afterwards, while the text tests need no
 * fixture. Tests in which the process must end run their body in a forked child and examine its
 * wait status.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/local_zone.h"

namespace samplerows {
namespace {

using std::chrono::system_clock;
using namespace std::string_literals;

// The clock and the zone the line writer sees in these tests.
system_clock::time_point testNow;
cctz::time_zone testZoneValue;
system_clock::time_point fixedNow() { return testNow; }
const cctz::time_zone& testZone() { return testZoneValue; }

// A fixed offset has no daylight changes and needs no zone file, so the expected times do not
// depend on the machine.
const cctz::time_zone kPlusTwo = cctz::fixed_time_zone(std::chrono::hours(2));

system_clock::time_point localTime(const cctz::civil_second& local, const cctz::time_zone& zone) {
  return cctz::convert(local, zone);
}

// Stays in whole seconds, which lets the header tests use the year 123456; a 64-bit count of
// nanoseconds would end in 2262.
std::int64_t unixSeconds(const cctz::civil_second& local, const cctz::time_zone& zone) {
  return cctz::convert(local, zone).time_since_epoch().count();
}

// Reads until end of file, which a pipe reports only when its last write end is closed. Callers
// must close theirs first or this blocks.
std::string readAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testZoneValue = kPlusTwo;
    testNow = localTime(cctz::civil_second(2024, 5, 1, 9, 3, 7), kPlusTwo);
    // The clock and zone are handed over as functions, so a test can assign testNow later and the
    // next line shows the new time.
    logOutput() = LogOutput{STDERR_FILENO, fixedNow, testZone};
  }
  void TearDown() override {
    // Without this, scriptedWrite would stay installed for later tests while writeScript points to
    // a local object that no longer exists.
    systemCalls() = realSystemCalls();
    logOutput() = realLogOutput();
  }

  // What the line writer writes while the body runs.
  template <typename Body>
  static std::string linesOf(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // Only the descriptor is replaced; clock and zone stay as the test set them. Nothing reads the
    // pipe until the body has returned, so the output must fit in the pipe's buffer.
    logOutput().fd = fds[1];
    body();
    close(fds[1]);
    logOutput().fd = STDERR_FILENO;
    std::string lines = readAll(fds[0]);
    close(fds[0]);
    return lines;
  }
};

std::string infoBody(std::string_view message, std::initializer_list<LogAttribute> attributes) {
  std::string body;
  appendInfoBody(body, message, std::span<const LogAttribute>(attributes.begin(), attributes.size()));
  return body;
}

TEST(LogText, FormatTextsAndTheAttributeEachGives) {
  const struct {
    std::string format;
    std::string attribute;
  } cases[] = {
      {"csv", "type=csv"},
      {"", "type=\"\""},
      {"a=b", "type=\"a=b\""},
      {"say \"hi\"", "type=\"say \\\"hi\\\"\""},
      {"C:\\out", "type=C:\\out"},
      {"C:\\my out", "type=\"C:\\\\my out\""},
      {"a\tb", "type=\"a\\tb\""},
      {"\x1b[0m", "type=\"\\x1b[0m\""},
      {"\x7f ", "type=\"\\x7f \""},
      {"caf\xc3\xa9", "type=caf\xc3\xa9"},
      {"a\xc2\xa0"s + "b", "type=\"a\\u00a0b\""},
      {"\xc2\x80", "type=\"\\u0080\""},
      {"\xe2\x80\x8b", "type=\"\\u200b\""},
      {"\xff", "type=\"\\xff\""},
      {"\xc3(", "type=\"\\xc3(\""},
      {"\xed\xa0\x80", "type=\"\\xed\\xa0\\x80\""},
      {"\xf3\xa0\x80\x81", "type=\"\\U000e0001\""},
      // Never quoted by themselves: 0x7F, the backslash, other printable ASCII, printable non-ASCII.
      {"\x7f", "type=\x7f"},
      {"\\", "type=\\"},
      {"!#$%&'()*+,-./:;<>?@[]^_`{|}~", "type=!#$%&'()*+,-./:;<>?@[]^_`{|}~"},
      {"-amount", "type=-amount"},
      {"e\xcc\x81", "type=e\xcc\x81"},                                // a combining mark
      {"\xe4\xb8\xad\xe6\x96\x87", "type=\xe4\xb8\xad\xe6\x96\x87"},  // CJK letters
      {"\xf0\x9f\x98\x80", "type=\xf0\x9f\x98\x80"},                  // U+1F600, a symbol
      // U+FFFD forces quoting but stands unchanged between the quotes.
      {"\xef\xbf\xbd", "type=\"\xef\xbf\xbd\""},
      // More that forces quoting.
      {"a b", "type=\"a b\""},
      {"a\nb", "type=\"a\\nb\""},
      {"a\0b"s, "type=\"a\\x00b\""},
      {"\x1f", "type=\"\\x1f\""},
      {"\x80", "type=\"\\x80\""},                             // a stray continuation byte
      {"\xe2\x80", "type=\"\\xe2\\x80\""},                    // a sequence cut short
      {"\xc0\xaf", "type=\"\\xc0\\xaf\""},                    // an overlong form
      {"\xf4\x90\x80\x80", "type=\"\\xf4\\x90\\x80\\x80\""},  // above U+10FFFF
      {"\xc2\x85", "type=\"\\u0085\""},                       // a C1 control
      {"\xe2\x80\xa8", "type=\"\\u2028\""},                   // line separator
      {"\xe3\x80\x80", "type=\"\\u3000\""},                   // ideographic space
      {"\xc2\xad", "type=\"\\u00ad\""},                       // soft hyphen, a format character
      {"\xef\xbb\xbf", "type=\"\\ufeff\""},                   // byte order mark
      {"\xee\x80\x80", "type=\"\\ue000\""},                   // private use
      {"\xef\xbf\xbf", "type=\"\\uffff\""},                   // a noncharacter
      {"\xcd\xb8", "type=\"\\u0378\""},                       // unassigned
      {"\xf4\x8f\xbf\xbf", "type=\"\\U0010ffff\""},           // the last code point, a noncharacter
  };
  for (const auto& c : cases) {
    // The second attribute shows that the first one ended properly and that one space separates
    // them.
    EXPECT_EQ(infoBody("Running", {LogAttribute::text("type", c.format), LogAttribute::integer("rows", 1000)}),
              "INFO Running " + c.attribute + " rows=1000")
        << testing::PrintToString(c.format);
  }
}

TEST(LogText, KeysFollowTheRuleOfTextValues) {
  EXPECT_EQ(infoBody("m", {LogAttribute::text("a b", "v")}), "INFO m \"a b\"=v");
  EXPECT_EQ(infoBody("m", {LogAttribute::text("", "v")}), "INFO m \"\"=v");
  EXPECT_EQ(infoBody("m", {LogAttribute::integer("k=1", 1)}), "INFO m \"k=1\"=1");
}

TEST(LogText, MessageIsNeverQuoted) {
  EXPECT_EQ(infoBody("two words", {}), "INFO two words");
  EXPECT_EQ(infoBody("", {}), "INFO ");
}

// The minimum matters because its magnitude does not fit in the signed type: code that negates
// first and then prints digits would overflow.
TEST(LogText, IntegersInDecimalOverTheWholeRange) {
  const struct {
    std::int64_t value;
    const char* written;
  } cases[] = {
      {0, "0"},
      {1000, "1000"},
      {-3, "-3"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(infoBody("Running", {LogAttribute::text("type", "csv"), LogAttribute::integer("rows", c.value)}),
              "INFO Running type=csv rows="s + c.written);
  }
}

TEST(LineHeader, LocalDateAndTime) {
  const cctz::time_zone utc = cctz::utc_time_zone();
  // The zone decides the date as well as the hour: 23:30 UTC on 31 December 2024 is 01:30 on 1
  // January 2025 at +2. Years are padded to four digits but not cut, so later ones make the header
  // longer.
  const struct {
    std::int64_t unixSeconds;
    cctz::time_zone zone;
    const char* header;
  } cases[] = {
      {unixSeconds(cctz::civil_second(2024, 5, 1, 9, 3, 7), kPlusTwo), kPlusTwo, "2024/05/01 09:03:07 "},
      {unixSeconds(cctz::civil_second(2024, 5, 1, 9, 3, 7), kPlusTwo), utc, "2024/05/01 07:03:07 "},
      {unixSeconds(cctz::civil_second(2024, 12, 31, 23, 30, 0), utc), kPlusTwo, "2025/01/01 01:30:00 "},
      {0, utc, "1970/01/01 00:00:00 "},
      {-1, utc, "1969/12/31 23:59:59 "},
      {unixSeconds(cctz::civil_second(999, 2, 3, 4, 5, 6), utc), utc, "0999/02/03 04:05:06 "},
      {unixSeconds(cctz::civil_second(9999, 12, 31, 23, 59, 59), utc), utc, "9999/12/31 23:59:59 "},
      {unixSeconds(cctz::civil_second(10000, 1, 1, 0, 0, 0), utc), utc, "10000/01/01 00:00:00 "},
      {unixSeconds(cctz::civil_second(123456, 7, 8, 9, 10, 11), utc), utc, "123456/07/08 09:10:11 "},
  };
  for (const auto& c : cases) {
    std::string header;
    appendLineHeader(header, c.unixSeconds, c.zone);
    EXPECT_EQ(header, c.header);
  }
}

TEST_F(LogTest, RunLogLines) {
  const std::string plain = linesOf([] {
    logInfo("Running", {LogAttribute::text("type", "csv"), LogAttribute::integer("rows", 1000)});
  });
  EXPECT_EQ(plain, "2024/05/01 09:03:07 INFO Running type=csv rows=1000\n");
  // 20 bytes of header, 31 of text and the line feed.
  EXPECT_EQ(plain.size(), 52u);

  EXPECT_EQ(linesOf([] {
              logInfo("Running", {LogAttribute::text("type", "parquet file"), LogAttribute::integer("rows", -3)});
            }),
            "2024/05/01 09:03:07 INFO Running type=\"parquet file\" rows=-3\n");
}

TEST_F(LogTest, ClockReadingIsCutToTheWholeSecond) {
  // For -500 ms, rounding down gives second -1, which is 23:59:59 UTC and 01:59:59 at +2; cutting
  // towards zero would give 02:00:00.
  const struct {
    system_clock::time_point now;
    const char* header;
  } cases[] = {
      {localTime(cctz::civil_second(2024, 5, 1, 23, 59, 59), kPlusTwo) + std::chrono::milliseconds(999),
       "2024/05/01 23:59:59 "},
      {localTime(cctz::civil_second(2024, 5, 1, 23, 59, 59), kPlusTwo) + std::chrono::nanoseconds(999'999'999),
       "2024/05/01 23:59:59 "},
      // Before the epoch the cut still goes down, not towards zero.
      {system_clock::time_point(std::chrono::milliseconds(-500)), "1970/01/01 01:59:59 "},
  };
  for (const auto& c : cases) {
    testNow = c.now;
    EXPECT_EQ(linesOf([] { writeLogLine("x"); }), c.header + "x\n"s);
  }
}

TEST_F(LogTest, LineFeedIsAddedOnlyWhenMissing) {
  // A line feed inside the body stays as it is: the text after it gets no header of its own.
  const struct {
    const char* body;
    const char* lines;
  } cases[] = {
      {"open output.csv: permission denied", "2024/05/01 09:03:07 open output.csv: permission denied\n"},
      {"ends with a line feed\n", "2024/05/01 09:03:07 ends with a line feed\n"},
      {"first\nsecond", "2024/05/01 09:03:07 first\nsecond\n"},
      {"\n", "2024/05/01 09:03:07 \n"},
      {"", "2024/05/01 09:03:07 \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(linesOf([&] { writeLogLine(c.body); }), c.lines);
}

TEST_F(LogTest, RealClockAndLocalZoneByDefault) {
  logOutput() = realLogOutput();
  EXPECT_EQ(logOutput().fd, STDERR_FILENO);
  // The second may turn while the line is being written, so readings on both sides give the two
  // headers that are accepted.
  const auto before = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  const std::string line = linesOf([] { writeLogLine("now"); });
  const auto after = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  std::string first;
  std::string last;
  appendLineHeader(first, before.time_since_epoch().count(), localZone());
  appendLineHeader(last, after.time_since_epoch().count(), localZone());
  EXPECT_TRUE(line == first + "now\n" || line == last + "now\n") << line;
}

// A scripted write: records what it takes, at most maxTake bytes per call,
// failing the first calls with the planned error numbers.
struct WriteScript {
  // Guards the members during one call only. It does not keep a whole line together; that is left
  // to the code under test.
  std::mutex lock;
  std::string taken;
  std::vector<int> failures;
  std::size_t maxTake = std::numeric_limits<std::size_t>::max();
  // Counts failed calls too.
  int calls = 0;
};
// A write function has no parameter for its script, so it finds it here. A test must set this
// before it installs scriptedWrite.
WriteScript* writeScript = nullptr;

ssize_t scriptedWrite(int, const void* data, size_t size) {
  std::unique_lock<std::mutex> hold(writeScript->lock);
  ++writeScript->calls;
  if (!writeScript->failures.empty()) {
    errno = writeScript->failures.front();
    writeScript->failures.erase(writeScript->failures.begin());
    return -1;
  }
  const size_t take = std::min(size, writeScript->maxTake);
  writeScript->taken.append(static_cast<const char*>(data), take);
  // Released before the yield so that another thread can get its write in between two parts of a
  // line. Holding it longer would hide missing locking in the line writer.
  hold.unlock();
  std::this_thread::yield();
  return static_cast<ssize_t>(take);
}

TEST_F(LogTest, WholeLineInOneWrite) {
  WriteScript script;
  writeScript = &script;
  systemCalls().write = scriptedWrite;
  logInfo("Running", {LogAttribute::text("type", "csv"), LogAttribute::integer("rows", 1000)});
  // Header, body and line feed must leave together; writing them separately would raise this
  // count.
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(script.taken, "2024/05/01 09:03:07 INFO Running type=csv rows=1000\n");
}

TEST_F(LogTest, InterruptedAndPartialWritesAreCompleted) {
  WriteScript script;
  // Two interrupted calls come first, then the 55 bytes go out five at a time in 11 writes. A
  // retry must continue after the bytes already taken, or text would be repeated or lost.
  script.failures = {EINTR, EINTR};
  script.maxTake = 5;
  writeScript = &script;
  systemCalls().write = scriptedWrite;
  EXPECT_EQ(writeLogLine("open output.csv: permission denied"), 0);
  EXPECT_EQ(script.taken, "2024/05/01 09:03:07 open output.csv: permission denied\n");
}

TEST_F(LogTest, LinesNeverInterleave) {
  WriteScript script;
  script.maxTake = 3;  // many system writes per line
  writeScript = &script;
  systemCalls().write = scriptedWrite;
  const std::string bodies[] = {"first writer", "second writer", "third writer"};
  std::vector<std::thread> writers;
  for (const std::string& body : bodies) {
    // Capturing by reference is fine here because the array outlives the threads, which are joined
    // below.
    writers.emplace_back([&body] {
      for (int i = 0; i < 50; ++i) writeLogLine(body);
    });
  }
  // After the joins no writer is left, so script.taken can be read without the lock.
  for (std::thread& writer : writers) writer.join();
  std::size_t lines = 0;
  for (std::size_t start = 0; start < script.taken.size(); ++lines) {
    const std::size_t end = script.taken.find('\n', start);
    // Has to stop the test: with npos, end + 1 would wrap to 0 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos);
    const std::string line = script.taken.substr(start, end - start);
    EXPECT_TRUE(line == "2024/05/01 09:03:07 first writer" || line == "2024/05/01 09:03:07 second writer" ||
                line == "2024/05/01 09:03:07 third writer")
        << line;
    start = end + 1;
  }
  // Three writers with 50 lines each.
  EXPECT_EQ(lines, 150u);
}

TEST_F(LogTest, FailedWritesAreNotReported) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  logOutput().fd = full;
  logInfo("Running", {LogAttribute::text("type", "csv"), LogAttribute::integer("rows", 1000)});  // returns
  // The caller learns of the failure through the returned error number; 0 stands for success.
  EXPECT_EQ(writeLogLine("lost"), ENOSPC);
  close(full);

  logOutput().fd = full;  // now closed
  EXPECT_EQ(writeLogLine("lost"), EBADF);

  // Nothing else changed: the next line goes out.
  EXPECT_EQ(linesOf([] { writeLogLine("after"); }), "2024/05/01 09:03:07 after\n");
}

// Runs the body in a child process and returns its wait status.
template <typename Body>
int waitStatusOf(Body body) {
  // Signal settings and changes to logOutput() made by the body stay in the child and do not
  // affect later tests.
  const pid_t child = fork();
  if (child == 0) {
    body();
    // Reached only if the body returns. _exit keeps the child from running the test program's exit
    // handlers and from flushing its copy of the stdio buffers.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

void ignoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
// A blocked SIGPIPE is held pending instead of delivered, so the process survives a broken pipe
// just as it does when the signal is ignored.
void blockSigpipe() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
}
void ignoreAndBlockSigpipe() {
  ignoreSigpipe();
  blockSigpipe();
}
void defaultSigpipe() { signal(SIGPIPE, SIG_DFL); }

TEST_F(LogTest, BrokenPipeEndsTheProcessBySigpipe) {
  // What a process can inherit through exec: the default or ignored action, and the mask.
  void (*const inherited[])() = {defaultSigpipe, ignoreSigpipe, blockSigpipe, ignoreAndBlockSigpipe};
  // Both ways of writing a line are tried with all four inherited states, eight children in total.
  for (const bool fatal : {false, true}) {
    for (const auto inherit : inherited) {
      const int status = waitStatusOf([&] {
        inherit();
        int fds[2];
        // Codes 10 and 11 tell the wrong endings apart: no pipe could be made, or logInfo returned
        // although the pipe was broken. On Linux the printed wait status is the code times 256, so
        // 11 shows as 2816.
        if (pipe(fds) != 0) _exit(10);
        // The pipe was made in this child, so this is its only read end and the next write to it
        // finds no reader.
        close(fds[0]);
        logOutput().fd = fds[1];
        if (fatal) logFatal(Error("open output.csv: permission denied"));
        logInfo("Running", {LogAttribute::text("type", "csv"), LogAttribute::integer("rows", 1000)});
        _exit(11);
      });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "fatal " << fatal << ", status " << status;
    }
  }
}

TEST_F(LogTest, FatalLineThenStatusOneWithoutCleanUp) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Static because the function given to atexit takes no arguments and its lambda cannot capture.
  static int exitHandlerFd = -1;
  exitHandlerFd = fds[1];
  const int status = waitStatusOf([&] {
    close(fds[0]);
    logOutput().fd = fds[1];
    // Neither may show: exit handlers do not run and stdio buffers are not flushed.
    std::atexit([] { [[maybe_unused]] auto ignored = write(exitHandlerFd, "exit handler\n", 13); });
    // The stream gets a duplicate descriptor of its own. A pipe is not a terminal, so the short
    // text stays in the stream's buffer and would reach the pipe only through a flush at exit.
    FILE* buffered = fdopen(dup(fds[1]), "w");
    if (buffered != nullptr) std::fputs("buffered\n", buffered);
    logFatal(Error("open output.csv: permission denied"));
  });
  // The parent's copy of the write end must go before readAll, or end of file would not come even
  // after the child has ended.
  close(fds[1]);
  const std::string written = readAll(fds[0]);
  close(fds[0]);
  // The exit code below has a meaning only for a child that exited by itself, so a death by signal
  // stops the test here.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(written, "2024/05/01 09:03:07 open output.csv: permission denied\n");
}

TEST_F(LogTest, FatalLineLostOnAFullDeviceStillEndsWithStatusOne) {
  const int status = waitStatusOf([] {
    const int full = open("/dev/full", O_WRONLY);
    // If /dev/full cannot be opened, a descriptor number that is not expected to be open takes its
    // place, so that the write still fails.
    logOutput().fd = full < 0 ? 1000 : full;
    logFatal(Error("write output.csv: no space left on device"));
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace samplerows
