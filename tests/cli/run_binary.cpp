/*
 * Runs the program under test as a child process with chosen arguments, environment, signal state,
 * limits and user, and returns its output and how it ended. runBinary prepares a ChildPlan and the
 * pipes and forks; runChild applies the options in the child and calls execve. The parent then
 * closes its write ends, drains the output, reads the report pipe and reaps the child, in that
 * order. The report pipe carries an errno if a step before the program's start fails, and ends
 * empty once execve succeeds, because its descriptors are close-on-exec.
 */
#include "cli/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace samplerows::cli {
namespace {

constexpr uid_t kNobody = 65534;

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // Two owners of one descriptor would close it twice, and the second close could hit a number
  // already reused.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Closes the old descriptor before taking the new one, so it must not be given the one it
  // already holds. Without an argument it just closes.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  // runBinary is called from several threads at once. A write end that another thread's child kept
  // past its exec would delay end-of-file here.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

// A copy of the binary that any user may execute, for unprivileged runs: the
// build tree may lie below a directory that such a user cannot enter.
class SharedBinaryCopy {
 public:
  ~SharedBinaryCopy() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() {
    if (path_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "samplerows-bin-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
      dir_ = pattern;
      // mkdtemp creates the directory with mode 0700, which would shut the other user out.
      std::filesystem::permissions(dir_, std::filesystem::perms(0755));
      const std::filesystem::path copy = dir_ / "samplerows";
      std::filesystem::copy_file(binaryPath(), copy);
      std::filesystem::permissions(copy, std::filesystem::perms(0755));
      path_ = copy.string();
    }
    return path_;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

SharedBinaryCopy& sharedBinaryCopy() {
  static SharedBinaryCopy copy;
  return copy;
}

// Everything the child needs, prepared before fork so that the child only
// makes async-signal-safe calls.
struct ChildPlan {
  std::string executable;
  // argv and envp point into these strings, so neither vector may grow once the pointers are
  // taken.
  std::vector<std::string> argStorage;
  std::vector<std::string> envStorage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int stdoutFd = -1;
  int stderrFd = -1;  // -1: close descriptor 2
  int reportFd = -1;  // receives errno when the child cannot exec
  const RunOptions* options = nullptr;
  bool dropToNobody = false;
};

// Saves errno before write can change it. _exit skips the destructors of static objects, so the
// child does not delete the parent's shared binary copy.
[[noreturn]] void childFail(int reportFd) {
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void runChild(const ChildPlan& plan) {
  const RunOptions& options = *plan.options;

  // Blocked and ignored signals survive execve, so both are set explicitly and do not depend on
  // how the test runner was started.
  sigset_t mask;
  ::sigemptyset(&mask);
  if (options.sigpipe == SigpipeState::kBlocked) ::sigaddset(&mask, SIGPIPE);
  if (::sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) childFail(plan.reportFd);
  struct sigaction action {};
  action.sa_handler = options.sigpipe == SigpipeState::kIgnored ? SIG_IGN : SIG_DFL;
  if (::sigaction(SIGPIPE, &action, nullptr) != 0) childFail(plan.reportFd);
  // By default SIGXFSZ kills the process, so a run that reports "file too large" shows that the
  // program deals with the signal itself.
  action.sa_handler = SIG_DFL;
  if (::sigaction(SIGXFSZ, &action, nullptr) != 0) childFail(plan.reportFd);

  // dup2 clears close-on-exec on the copy, so 0, 1 and 2 stay open in the program while the
  // originals close.
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) childFail(plan.reportFd);
  if (options.closeStdin) {
    ::close(0);
  } else if (::dup2(devNull, 0) < 0) {
    childFail(plan.reportFd);
  }
  if (options.closeStdout) {
    ::close(1);
  } else if (::dup2(plan.stdoutFd, 1) < 0) {
    childFail(plan.reportFd);
  }
  if (plan.stderrFd < 0) {
    ::close(2);
  } else if (::dup2(plan.stderrFd, 2) < 0) {
    childFail(plan.reportFd);
  }

  if (options.umask) ::umask(*options.umask);
  if (options.fileSizeLimit) {
    const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFail(plan.reportFd);
  }
  // Entered before the user changes, while the directory is still reachable with the parent's
  // rights.
  if (::chdir(options.workingDirectory.c_str()) != 0) childFail(plan.reportFd);
  if (plan.dropToNobody) {
    // Groups go first, since after setuid the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) childFail(plan.reportFd);
  }
  ::execve(plan.executable.c_str(), plan.argv.data(), plan.envp.data());
  childFail(plan.reportFd);
}

// Reads both capture pipes until the child has closed them.
void drain(int stdoutFd, int stderrFd, RunResult& result) {
  // Polls both pipes together: reading one to its end first could hang while the child blocks on
  // the other, full one. poll skips negative descriptors, so a stream that is not captured is
  // passed as -1.
  std::array<pollfd, 2> fds{pollfd{stdoutFd, POLLIN, 0}, pollfd{stderrFd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.stdoutBytes, &result.stderrBytes};
  char buffer[65536];
  int open = 0;
  for (const pollfd& p : fds) open += p.fd >= 0 ? 1 : 0;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file or a real error retires this pipe; EINTR just leads to another round.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

const std::string& binaryPath() {
  static const std::string path = SAMPLEROWS_BINARY;
  return path;
}

// Same rule as in runBinary: only root switches to kNobody, any other user keeps its own ids.
uid_t unprivilegedUid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
gid_t unprivilegedGid() { return ::geteuid() == 0 ? kNobody : ::getegid(); }

RunResult runBinary(const RunOptions& options) {
  RunResult result;
  ChildPlan plan;
  plan.options = &options;
  plan.dropToNobody = options.unprivileged && ::geteuid() == 0;
  plan.executable = plan.dropToNobody ? sharedBinaryCopy().path() : binaryPath();

  // argv[0] stays the normal path even when the shared copy is what gets executed.
  plan.argStorage.push_back(options.argv0.value_or(binaryPath()));
  plan.argStorage.insert(plan.argStorage.end(), options.args.begin(), options.args.end());
  for (std::string& arg : plan.argStorage) plan.argv.push_back(arg.data());
  plan.argv.push_back(nullptr);
  // The child gets exactly these variables and inherits none from the test runner.
  for (const auto& [name, value] : options.environment) plan.envStorage.push_back(name + "=" + value);
  for (std::string& entry : plan.envStorage) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);

  Fd stdoutRead, stdoutWrite, stderrRead, stderrWrite, reportRead, reportWrite;
  if (!makePipe(stdoutRead, stdoutWrite) || !makePipe(reportRead, reportWrite)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  switch (options.stderrMode) {
    case StderrMode::kCaptured:
      if (!makePipe(stderrRead, stderrWrite)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
      }
      plan.stderrFd = stderrWrite.get();
      break;
    // stderrFd stays -1, which tells runChild to close descriptor 2.
    case StderrMode::kClosed:
      break;
    case StderrMode::kDevFull:
      stderrWrite.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
      plan.stderrFd = stderrWrite.get();
      break;
    case StderrMode::kBrokenPipe:
      if (!makePipe(stderrRead, stderrWrite)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
      }
      stderrRead.reset();  // nobody will ever read: the first write gets EPIPE
      plan.stderrFd = stderrWrite.get();
      break;
  }
  if (options.stderrMode != StderrMode::kClosed && plan.stderrFd < 0) {
    ADD_FAILURE() << "cannot set up standard error: " << std::strerror(errno);
    return result;
  }
  plan.stdoutFd = stdoutWrite.get();
  plan.reportFd = reportWrite.get();

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) runChild(plan);

  // While the parent holds a write end, the reads below would never see end-of-file.
  stdoutWrite.reset();
  stderrWrite.reset();
  reportWrite.reset();
  // Comes before waitpid, because a child blocked on a full pipe would not exit.
  drain(stdoutRead.get(), stderrRead.get(), result);

  int childError = 0;
  ssize_t reported;
  do {
    reported = ::read(reportRead.get(), &childError, sizeof childError);
  } while (reported < 0 && errno == EINTR);

  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return result;
    }
  }
  // A whole int means that the program never started, so an empty result is returned and the
  // child's status 127 is not taken for the program's own.
  if (reported == static_cast<ssize_t>(sizeof childError)) {
    ADD_FAILURE() << "could not start " << plan.executable << ": " << std::strerror(childError);
    return RunResult{};
  }
  if (WIFEXITED(waitStatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    result.signal = WTERMSIG(waitStatus);
  }
  return result;
}

void PrintTo(const RunResult& result, std::ostream* os) {
  if (result.exited) {
    *os << "exit status " << result.status;
  } else {
    *os << "signal " << result.signal << " (" << ::strsignal(result.signal) << ")";
  }
  *os << ", stdout " << ::testing::PrintToString(result.stdoutBytes) << ", stderr "
      << ::testing::PrintToString(result.stderrBytes);
}

}  // namespace samplerows::cli
