// The signed 64-bit integer syntax of integer options: optional sign,
// decimal, 0x / 0o / 0b prefixes (either case), a leading 0 for octal, and
// single underscores between digits and after a prefix.
#pragma once

#include <cstdint>
#include <string_view>

namespace samplerows {

enum class IntSyntaxError { kNone, kParse, kRange };

struct ParsedInt {
  std::int64_t value = 0;
  IntSyntaxError error = IntSyntaxError::kNone;
};

ParsedInt parseInt64(std::string_view text);

// "parse error" or "value out of range".
std::string_view intSyntaxErrorText(IntSyntaxError error);

}  // namespace samplerows
