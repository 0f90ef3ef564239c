/*
 * Builds the errors that carry more than a message: a wrapped cause or a system error number.
 */
#include "platform/error.h"

namespace samplerows {

Error Error::wrap(std::string_view prefix, Error inner) {
  std::string message;
  message.reserve(prefix.size() + 1 + inner.message().size());
  message.append(prefix).append(" ").append(inner.message());
  Error outer(std::move(message));
  // The text was copied before inner is moved here. The outer errorNumber stays 0; the inner one
  // is reached through cause().
  outer.cause_ = std::make_shared<const Error>(std::move(inner));
  return outer;
}

Error Error::withErrorNumber(std::string message, int errorNumber) {
  Error e(std::move(message));
  e.errorNumber_ = errorNumber;
  return e;
}

}  // namespace samplerows
