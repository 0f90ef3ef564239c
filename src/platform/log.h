// The run log line and the fatal line: one line writer on standard error
// shared by the structured logger and the fatal logger.
#pragma once

#include <cctz/time_zone.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace samplerows {

// One key=value attribute of a log record: a text or an integer value.
struct LogAttribute {
  static LogAttribute text(std::string_view key, std::string_view value) { return {key, value, 0, false}; }
  static LogAttribute integer(std::string_view key, std::int64_t value) { return {key, {}, value, true}; }

  std::string_view key;
  std::string_view textValue;
  std::int64_t intValue;
  bool isInteger;
};

// Writes "<header>INFO <message> key=value ..." to standard error. A failed
// write is not reported; a broken pipe ends the process by SIGPIPE.
void logInfo(std::string_view message, std::initializer_list<LogAttribute> attributes);

// Writes "<header><message>" to standard error and ends the process with status 1 at once.
[[noreturn]] void logFatal(const Error& error);

// The pieces of a line.

// Appends "YYYY/MM/DD HH:MM:SS " for the instant in the zone; the year has at
// least four digits.
void appendLineHeader(std::string& out, std::int64_t unixSeconds, const cctz::time_zone& zone);

// True when a key or text value must be quoted: empty; a space, '=', '"' or a
// byte below 0x20; a byte that begins no valid UTF-8 sequence; U+FFFD; a
// non-ASCII character that is not printable.
bool logTextNeedsQuoting(std::string_view text);
// Appends a key or text value: bare, or quoted when it must be.
void appendLogText(std::string& out, std::string_view text);

// Appends "INFO <message>" and " key=value" for each attribute.
void appendInfoBody(std::string& out, std::string_view message, std::span<const LogAttribute> attributes);

// The line writer: puts the header in front of the body, adds a line feed
// unless the body ends with one, and writes the line in one write. Returns 0
// or the error number of the failed write; a broken pipe ends the process by
// SIGPIPE instead, whatever action for it the process inherited.
int writeLogLine(std::string_view body);

// Where and when the line writer writes; tests swap these and restore
// realLogOutput() after.
struct LogOutput {
  int fd;
  std::chrono::system_clock::time_point (*now)();
  const cctz::time_zone& (*zone)();
};
const LogOutput& realLogOutput();
LogOutput& logOutput();

}  // namespace samplerows
