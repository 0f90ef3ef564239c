// The common ground of the command-line tests: a fresh working directory per
// test, a way to run the binary in it, and assertions on how a run ended.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "cli/expected_text.h"
#include "cli/run_binary.h"
#include "cli/work_dir.h"

namespace samplerows::cli {

// The run ended with this exit status and wrote nothing to standard output.
::testing::AssertionResult exitedWith(const RunResult& result, int status);
// The run was ended by this signal and wrote nothing to standard output.
::testing::AssertionResult killedBy(const RunResult& result, int signal);

// Names parameterized cases by their `name` field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

// Names integer cases by their value: "Rows1000", "RowsMinus5".
struct RowsName {
  std::string operator()(const ::testing::TestParamInfo<std::int64_t>& tested) const {
    return tested.param < 0 ? "RowsMinus" + std::to_string(-tested.param) : "Rows" + std::to_string(tested.param);
  }
};

class CliTest : public ::testing::Test {
 protected:
  // Runs the binary in the work directory with these arguments; the other
  // options as given (their working directory and arguments are replaced).
  RunResult run(std::vector<std::string> args, RunOptions options = {});

  // Standard error holds exactly these line bodies, each after a well-formed
  // header whose time (read as UTC, as TZ=UTC gives) lies within the last run.
  ::testing::AssertionResult stderrLinesAre(const RunResult& result, const std::vector<std::string>& bodies) const;

  WorkDir dir_;
  std::time_t runStarted_ = 0;
  std::time_t runEnded_ = 0;
};

}  // namespace samplerows::cli
