/*
 * Files away a finished Parquet output under the running test's name, with its expectation as JSON
 * beside it.
 */
#include "cli/parquet_artifacts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <system_error>

namespace samplerows::cli {

namespace fs = std::filesystem;

fs::path artifactDirectory(std::string_view subdir) {
  fs::path dir = SAMPLEROWS_PARQUET_ARTIFACTS;
  if (!subdir.empty()) dir /= subdir;
  return dir;
}

std::string currentTestFileName() {
  // This is null outside a running test, so call it only from within one.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized names contain slashes, which would otherwise act as directory separators.
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  }
  return name;
}

void keepParquetArtifact(const fs::path& file, const ParquetExpectation& expectation, std::string_view subdir) {
  const fs::path dir = artifactDirectory(subdir);
  fs::create_directories(dir);
  const std::string base = currentTestFileName();
  const fs::path target = dir / (base + ".parquet");
  const fs::path json = dir / (base + ".json");
  // An expectation from an earlier run must not sit beside the new file if a later step fails.
  fs::remove(json);
  std::error_code renameError;
  fs::rename(file, target, renameError);
  // A rename cannot cross file systems; the copy can.
  if (renameError) fs::copy_file(file, target, fs::copy_options::overwrite_existing);
  std::ofstream out(json, std::ios::trunc);
  out << expectation.toJson();
  out.close();
  // Checked after close, so that errors while flushing count too.
  if (!out) ADD_FAILURE() << "cannot write " << json;
}

}  // namespace samplerows::cli
