/*
 * Runs the binary in the test's own directory and judges how it ended, with the whole result or
 * the offending output in the failure text. CliTest::run notes the clock before and after the run,
 * and stderrLinesAre holds each log header against these two times. The fixture keeps only the
 * latest pair, so check a result before starting another run.
 */
#include "cli/cli_test.h"

#include <time.h>

#include <cstring>

namespace samplerows::cli {

::testing::AssertionResult exitedWith(const RunResult& result, int status) {
  // A run ended by a signal fails here whatever its status field holds.
  if (!result.exited || result.status != status) {
    return ::testing::AssertionFailure() << "expected exit status " << status << ", got "
                                         << ::testing::PrintToString(result);
  }
  if (!result.stdoutBytes.empty()) {
    return ::testing::AssertionFailure() << "standard output is not empty: "
                                         << ::testing::PrintToString(result.stdoutBytes);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult killedBy(const RunResult& result, int signal) {
  // An ordinary exit fails here, even one with a nonzero status.
  if (result.exited || result.signal != signal) {
    return ::testing::AssertionFailure() << "expected death by " << ::strsignal(signal) << ", got "
                                         << ::testing::PrintToString(result);
  }
  if (!result.stdoutBytes.empty()) {
    return ::testing::AssertionFailure() << "standard output is not empty: "
                                         << ::testing::PrintToString(result.stdoutBytes);
  }
  return ::testing::AssertionSuccess();
}

namespace {

// time() may read a coarse clock that lags the one the program reads.
std::time_t realTimeSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

}  // namespace

RunResult CliTest::run(std::vector<std::string> args, RunOptions options) {
  // Options come in by value, so replacing these two fields leaves the caller's object as it was
  // and it can be used again.
  options.args = std::move(args);
  options.workingDirectory = dir_.path().string();
  runStarted_ = realTimeSeconds();
  RunResult result = runBinary(options);
  runEnded_ = realTimeSeconds();
  return result;
}

::testing::AssertionResult CliTest::stderrLinesAre(const RunResult& result,
                                                   const std::vector<std::string>& bodies) const {
  std::string problem;
  const auto lines = parseLogLines(result.stderrBytes, &problem);
  if (!lines) {
    return ::testing::AssertionFailure() << problem
                                         << "\nstandard error: " << ::testing::PrintToString(result.stderrBytes);
  }
  std::vector<std::string> actual;
  for (const LogLine& line : *lines) {
    const std::time_t when = civilAsUtc(line.civil);
    // Both ends count, since header and bounds are all cut to whole seconds: a run from 100.9 to
    // 101.2 has bounds 100 and 101, and accepts a line from either second.
    if (when < runStarted_ || when > runEnded_) {
      return ::testing::AssertionFailure()
             << "header time " << when << " is not within the run [" << runStarted_ << ", " << runEnded_
             << "]: " << ::testing::PrintToString(result.stderrBytes);
    }
    actual.push_back(line.body);
  }
  // Order and number of lines matter as well as their text, so an extra line fails the check.
  if (actual != bodies) {
    return ::testing::AssertionFailure() << "line bodies " << ::testing::PrintToString(actual) << ", expected "
                                         << ::testing::PrintToString(bodies);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace samplerows::cli
