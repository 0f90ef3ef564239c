// The error value every fallible step returns: a message and, when it wraps
// another error, that inner error. Success is the absence of an error.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace samplerows {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // "<prefix> <inner message>", with the inner error kept reachable.
  static Error wrap(std::string_view prefix, Error inner);

  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The system error number behind a file error, 0 for other errors.
  int errorNumber() const { return errorNumber_; }

  static Error withErrorNumber(std::string message, int errorNumber);

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int errorNumber_ = 0;
};

using MaybeError = std::optional<Error>;

}  // namespace samplerows
