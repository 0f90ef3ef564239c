/*
 * Builds each log line as one string and hands it to writeFully in one piece. startLine begins it
 * with the time header, the caller adds the body, and finishLine supplies a missing line feed and
 * writes. Descriptor, clock and zone are looked up through logOutput() for each line, so a swap
 * there takes effect from the next line on. Only the write itself is under the lock; the swappable
 * settings are not.
 */
#include "platform/log.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>

#include "platform/broken_pipe.h"
#include "platform/file.h"
#include "platform/local_zone.h"
#include "platform/quote.h"
#include "platform/unicode_printable.h"

namespace samplerows {
namespace {

// One lock for both loggers, so that lines never interleave.
std::mutex lineLock;

std::chrono::system_clock::time_point realNow() { return std::chrono::system_clock::now(); }

// Takes values from 0 to 99 only: 7 gives "07", while 100 would give a character past '9'.
void appendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

void appendYear(std::string& out, std::int64_t year) {
  if (year < 0) out.push_back('-');
  // Negating after the cast to unsigned also works for the smallest 64-bit year, whose magnitude
  // has no signed form.
  const std::uint64_t magnitude = year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
  const auto length = static_cast<std::size_t>(result.ptr - digits);
  // The padding goes between sign and digits: 987 becomes "0987" and -5 becomes "-0005".
  if (length < 4) out.append(4 - length, '0');
  out.append(digits, length);
}

void appendInteger(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error code needs no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// The line header for the clock's reading now, cut to the whole second.
std::string startLine() {
  // floor rounds towards the past even before 1970: half a second before the epoch gives -1, not
  // 0.
  const auto reading = std::chrono::floor<std::chrono::seconds>(logOutput().now());
  std::string line;
  line.reserve(128);
  appendLineHeader(line, reading.time_since_epoch().count(), logOutput().zone());
  return line;
}

int finishLine(std::string& line) {
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const std::lock_guard<std::mutex> hold(lineLock);
  const int outcome = writeFully(logOutput().fd, line.data(), line.size());
  // With SIGPIPE ignored by prepareProcess, a broken pipe shows up only as this error number, so
  // the death by signal has to be brought about here.
  if (outcome == EPIPE) dieOfBrokenPipe();
  return outcome;
}

}  // namespace

const LogOutput& realLogOutput() {
  // localZone is stored as a function, not called here, so TZ is not read until the first header
  // needs it.
  static const LogOutput output{STDERR_FILENO, realNow, localZone};
  return output;
}

LogOutput& logOutput() {
  // A changeable copy, so realLogOutput() keeps the original values to restore from.
  static LogOutput output = realLogOutput();
  return output;
}

void appendLineHeader(std::string& out, std::int64_t unixSeconds, const cctz::time_zone& zone) {
  const cctz::time_point<cctz::seconds> instant{cctz::seconds{unixSeconds}};
  const cctz::civil_second local = cctz::convert(instant, zone);
  appendYear(out, local.year());
  out.push_back('/');
  appendTwoDigits(out, local.month());
  out.push_back('/');
  appendTwoDigits(out, local.day());
  out.push_back(' ');
  appendTwoDigits(out, local.hour());
  out.push_back(':');
  appendTwoDigits(out, local.minute());
  out.push_back(':');
  appendTwoDigits(out, local.second());
  out.push_back(' ');
}

bool logTextNeedsQuoting(std::string_view text) {
  if (text.empty()) return true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == ' ' || byte == '=' || byte == '"') return true;
      ++i;
      continue;
    }
    std::size_t length;
    const char32_t codePoint = decodeUtf8(text.substr(i), length);
    // U+FFFD needs its own test because it counts as a printable symbol.
    if (codePoint == kInvalidCodePoint || codePoint == U'\uFFFD' || !isPrintable(codePoint)) return true;
    i += length;
  }
  return false;
}

void appendLogText(std::string& out, std::string_view text) {
  if (logTextNeedsQuoting(text)) {
    appendQuoted(out, text);
  } else {
    out.append(text);
  }
}

void appendInfoBody(std::string& out, std::string_view message, std::span<const LogAttribute> attributes) {
  out.append("INFO ");
  // The message goes in as it is; only keys and text values are quoted. Message "Running" with
  // type "csv" and rows 1000 gives "INFO Running type=csv rows=1000".
  out.append(message);
  for (const LogAttribute& attribute : attributes) {
    out.push_back(' ');
    appendLogText(out, attribute.key);
    out.push_back('=');
    if (attribute.isInteger) {
      appendInteger(out, attribute.intValue);
    } else {
      appendLogText(out, attribute.textValue);
    }
  }
}

int writeLogLine(std::string_view body) {
  std::string line = startLine();
  line.append(body);
  return finishLine(line);
}

void logInfo(std::string_view message, std::initializer_list<LogAttribute> attributes) {
  std::string line = startLine();
  appendInfoBody(line, message, std::span<const LogAttribute>(attributes.begin(), attributes.size()));
  finishLine(line);
}

void logFatal(const Error& error) {
  // The outcome is dropped because the process ends with status 1 even if the line could not be
  // written.
  writeLogLine(error.message());
  // No clean-up: nothing is flushed or closed, no exit handler runs.
  _exit(1);
}

}  // namespace samplerows
