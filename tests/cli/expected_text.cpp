/*
 * Builds the expected texts by plain string work and takes captured log output apart again.
 * parseLogLines cuts the text at each line feed, checks the fixed-width header, and gives back a
 * civil time and a body per line. The first bad line ends the parse with a message, so a caller
 * gets all the lines or none. civilAsUtc turns a parsed header into a number, which lets two
 * headers be subtracted.
 */
#include "cli/expected_text.h"

#include <cctype>

namespace samplerows::cli {

std::string usageText(std::string_view argv0) {
  std::string text = "Usage of ";
  text += argv0;
  text +=
      ":\n"
      "  -amount int\n"
      "    \t (default 1000)\n"
      "  -type string\n"
      "    \t (default \"csv\")\n";
  return text;
}

// Zero and negative amounts never enter the loop, so both give an empty text.
std::string csvRows(std::int64_t rows) {
  std::string text;
  for (std::int64_t n = 0; n < rows; ++n) {
    text += std::to_string(n);
    text += ",ice hockey,pizza\n";
  }
  return text;
}

namespace {

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    // isdigit is undefined for negative values, which a plain char may hold for bytes above 0x7f.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool expectChar(std::string_view text, std::size_t pos, char c) { return pos < text.size() && text[pos] == c; }

}  // namespace

std::optional<std::vector<LogLine>> parseLogLines(std::string_view text, std::string* problem) {
  std::vector<LogLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      *problem = "last line has no line feed";
      return std::nullopt;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // "YYYY/MM/DD hh:mm:ss " is 20 bytes while the year has four digits.
    const auto year = digits(line, 0, 4), month = digits(line, 5, 2), day = digits(line, 8, 2),
               hour = digits(line, 11, 2), minute = digits(line, 14, 2), second = digits(line, 17, 2);
    // The last check needs a byte at index 19, so a line that passes has at least 20 bytes and
    // substr(20) below cannot throw.
    if (!year || !month || !day || !hour || !minute || !second || !expectChar(line, 4, '/') ||
        !expectChar(line, 7, '/') || !expectChar(line, 10, ' ') || !expectChar(line, 13, ':') ||
        !expectChar(line, 16, ':') || !expectChar(line, 19, ' ')) {
      *problem = "line without a date-time header: " + std::string(line);
      return std::nullopt;
    }
    // Second 60 is let through for a leap second.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
      *problem = "header out of range: " + std::string(line.substr(0, 20));
      return std::nullopt;
    }
    LogLine parsed;
    // std::tm counts years from 1900 and months from 0: 2024/03 is stored as 124 and 2.
    parsed.civil.tm_year = *year - 1900;
    parsed.civil.tm_mon = *month - 1;
    parsed.civil.tm_mday = *day;
    parsed.civil.tm_hour = *hour;
    parsed.civil.tm_min = *minute;
    parsed.civil.tm_sec = *second;
    parsed.body = std::string(line.substr(20));
    lines.push_back(std::move(parsed));
  }
  return lines;
}

std::time_t civilAsUtc(const std::tm& civil) {
  // timegm normalizes the struct it is given, so it works on a copy.
  std::tm copy = civil;
  return ::timegm(&copy);
}

std::string runLogBody(std::string_view renderedType, std::int64_t rows) {
  return "INFO Running type=" + std::string(renderedType) + " rows=" + std::to_string(rows);
}

}  // namespace samplerows::cli
