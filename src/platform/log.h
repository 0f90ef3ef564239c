// The run log line and the fatal line: one line writer on standard error
// shared by the structured logger and the fatal logger.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/error.h"

namespace samplerows {

// One key=value attribute of a log record: a text or an integer value.
struct LogAttribute {
  static LogAttribute text(std::string_view key, std::string_view value) {
    return {key, value, 0, false};
  }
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

}  // namespace samplerows
