// What the program must write, built independently of its code: the usage
// text, the CSV bytes, and the pieces of a log line.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace samplerows::cli {

// The option parser's usage text for this argument 0.
std::string usageText(std::string_view argv0);

// The bytes of output.csv for this amount: "n,ice hockey,pizza\n" for n = 0 to rows - 1.
std::string csvRows(std::int64_t rows);

// One line on standard error, split into its date-time header and its body.
struct LogLine {
  std::tm civil{};   // the header's local date and time (tm_year etc. filled, nothing else)
  std::string body;  // the bytes after the header, without the line feed
};

// Splits standard error into log lines. Empty when the text is not a sequence
// of complete lines that each start with a well-formed "YYYY/MM/DD hh:mm:ss " header;
// `problem` then says what is wrong.
std::optional<std::vector<LogLine>> parseLogLines(std::string_view text, std::string* problem);

// The header's date and time read as UTC, in seconds since the epoch.
std::time_t civilAsUtc(const std::tm& civil);

// The body of the run log line.
std::string runLogBody(std::string_view renderedType, std::int64_t rows);

}  // namespace samplerows::cli
