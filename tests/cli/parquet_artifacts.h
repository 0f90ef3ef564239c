// Keeps each complete output.parquet that a test wrote, beside a JSON file
// that says what it must hold, for the independent readers in tests/readers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cli/parquet_expectation.h"

namespace samplerows::cli {

// The directory the readers check; `subdir` names a directory below it.
std::filesystem::path artifactDirectory(std::string_view subdir = "");

// The running test's full name made safe for a file name.
std::string currentTestFileName();

// Moves (or copies) `file` to <directory>/<test name>.parquet and writes
// <test name>.json with the expectation. The JSON is written last, so a reader
// never finds an expectation without its file.
void keepParquetArtifact(const std::filesystem::path& file, const ParquetExpectation& expectation,
                         std::string_view subdir = "");

}  // namespace samplerows::cli
