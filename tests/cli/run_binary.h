// Runs the built samplerows binary the way a user's shell would, with full
// control over what the process starts with: arguments, environment, working
// directory, standard descriptors, limits, signal dispositions and user.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace samplerows::cli {

// Path of the binary under test.
const std::string& binaryPath();

// What the child's standard error is when the program starts.
enum class StderrMode {
  kCaptured,    // a pipe the harness drains; its bytes end up in RunResult::stderrBytes
  kClosed,      // descriptor 2 closed
  kDevFull,     // /dev/full: every write fails with "no space left on device"
  kBrokenPipe,  // a pipe whose reading end is already closed
};

// The SIGPIPE state the program inherits.
enum class SigpipeState { kDefault, kIgnored, kBlocked };

struct RunOptions {
  std::vector<std::string> args;     // arguments after argument 0
  std::optional<std::string> argv0;  // argument 0; the binary's path when unset
  std::string workingDirectory;      // required
  // The whole environment of the child. TZ=UTC by default so that headers are predictable.
  std::map<std::string, std::string> environment{{"TZ", "UTC"}};
  StderrMode stderrMode = StderrMode::kCaptured;
  bool closeStdin = false;
  bool closeStdout = false;  // stdout is otherwise captured, so tests can check that it stays empty
  SigpipeState sigpipe = SigpipeState::kDefault;
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
  std::optional<mode_t> umask;          // the test process's mask when unset
  // Run as a user that file permissions bind: nobody (65534) when the tests
  // run as root, the current user otherwise.
  bool unprivileged = false;
};

struct RunResult {
  bool exited = false;  // ended by exit (status valid), not by a signal
  int status = -1;
  int signal = 0;  // the terminating signal when !exited
  std::string stdoutBytes;
  std::string stderrBytes;
};

// Starts the binary, waits for it and returns how it ended. Harness failures
// (fork, exec, pipes) are reported as test failures and give an empty result.
RunResult runBinary(const RunOptions& options);

// So that a failing EXPECT shows how the run ended.
void PrintTo(const RunResult& result, std::ostream* os);

// The uid/gid that RunOptions::unprivileged runs as.
uid_t unprivilegedUid();
gid_t unprivilegedGid();

}  // namespace samplerows::cli
