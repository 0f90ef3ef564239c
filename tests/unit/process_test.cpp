/*
 * Checks how prepareProcess treats the standard descriptors and two signals. Each test runs it in
 * a forked child, so closed descriptors, replaced system calls and changed signal handling end
 * with that child. The exit status carries the verdict: 0 when all checks held, otherwise a number
 * naming the failed one, except in the last test, which expects 1. Two tests replace the open
 * entry of the system-call table with a scripted one.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/log.h"

namespace samplerows {
namespace {

// Runs the body in a child process; the body's return value is the exit status.
template <typename Body>
int exitStatusOf(Body body) {
  // _exit skips exit handlers and stdio flushing, so output the test runner had buffered before
  // the fork is not printed twice.
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // Exit statuses end at 255, so 1000 and above marks a child that a signal ended.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
}

bool isNullDevice(int fd) {
  struct stat null {};
  struct stat opened {};
  return stat("/dev/null", &null) == 0 && fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) &&
         opened.st_rdev == null.st_rdev;
}

TEST(PrepareProcess, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
  // The sets with several members need one open per missing descriptor.
  const std::vector<std::vector<int>> closedSets = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : closedSets) {
    const int status = exitStatusOf([&] {
      struct stat before[3];
      for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
      for (const int fd : closed) close(fd);
      prepareProcess();
      for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        if (wasClosed) {
          // The tens name the check and the units the descriptor: 21 means descriptor 1 is on the
          // null device but not open for reading and writing.
          if (!isNullDevice(fd)) return 10 + fd;
          if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return 20 + fd;
        } else {
          struct stat now {};
          if (fstat(fd, &now) != 0 || now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev) {
            return 30 + fd;
          }
        }
      }
      // A file opened now can never take a standard descriptor's place.
      const int next = open("/dev/null", O_RDONLY);
      // open returns the lowest free number, so a result above 2 shows that 0, 1 and 2 are all
      // taken.
      return next > 2 ? 0 : 40;
    });
    EXPECT_EQ(status, 0) << "closed " << testing::PrintToString(closed);
  }
}

TEST(PrepareProcess, BrokenPipeAndFileSizeLimitSignalsAreIgnored) {
  const int status = exitStatusOf([] {
    // A child inherits ignored signals; without this reset the test could pass with prepareProcess
    // doing nothing.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    prepareProcess();
    for (const int signalNumber : {SIGPIPE, SIGXFSZ}) {
      struct sigaction action {};
      if (sigaction(signalNumber, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) return signalNumber;
    }
    // A broken pipe is now a plain write error.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    close(fds[0]);
    return write(fds[1], "x", 1) == -1 && errno == EPIPE ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

// The scripted open: fails with the planned error numbers, then opens for real.
std::vector<int> openFailures;
int scriptedOpen(const char* path, int flags, mode_t mode) {
  if (!openFailures.empty()) {
    errno = openFailures.front();
    openFailures.erase(openFailures.begin());
    return -1;
  }
  return realSystemCalls().open(path, flags, mode);
}

std::chrono::system_clock::time_point fixedNow() {
  return cctz::convert(cctz::civil_second(2024, 5, 1, 9, 3, 7), cctz::utc_time_zone());
}
const cctz::time_zone& utcZone() {
  static const cctz::time_zone utc = cctz::utc_time_zone();
  return utc;
}

TEST(PrepareProcess, InterruptedOpenOfTheNullDeviceIsRepeated) {
  const int status = exitStatusOf([] {
    // Two failures make the third open the first to reach the system.
    openFailures = {EINTR, EINTR};
    systemCalls().open = scriptedOpen;
    close(0);
    prepareProcess();
    return isNullDevice(0) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(PrepareProcess, NullDeviceThatCannotBeOpenedIsFatal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int status = exitStatusOf([&] {
    close(fds[0]);
    openFailures = {ENOENT};
    systemCalls().open = scriptedOpen;
    logOutput() = LogOutput{fds[1], fixedNow, utcZone};
    close(0);
    prepareProcess();
    // Reached only if prepareProcess returns, and then the expected status of 1 is missed.
    return 0;
  });
  // read reports the end of the pipe only once no write end is open, so the parent's copy must go
  // first.
  close(fds[1]);
  std::string written;
  char buffer[256];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(written, "2024/05/01 09:03:07 open /dev/null: no such file or directory\n");
}

}  // namespace
}  // namespace samplerows
