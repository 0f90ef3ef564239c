#include "platform/int_syntax.h"

#include <limits>

namespace samplerows {
namespace {

// The value of a digit character (0-9, then a-z / A-Z as 10 to 35), or 36
// for any other character.
unsigned digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10;
  return 36;
}

// Every other character of the text has already passed as a digit or as the
// base prefix, so an underscore is well placed exactly when it is neither
// first nor last and has no underscore beside it.
bool underscoresWellPlaced(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') continue;
    if (i == 0 || i + 1 == text.size() || text[i - 1] == '_' || text[i + 1] == '_') return false;
  }
  return true;
}

ParsedInt failure(IntSyntaxError error) { return ParsedInt{0, error}; }

}  // namespace

ParsedInt parseInt64(std::string_view text) {
  if (text.empty()) return failure(IntSyntaxError::kParse);
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return failure(IntSyntaxError::kParse);
  }

  unsigned base = 10;
  std::string_view digits = text;
  if (text.front() == '0') {
    const char prefix = text.size() >= 3 ? text[1] : '\0';
    if (prefix == 'b' || prefix == 'B') {
      base = 2;
    } else if (prefix == 'o' || prefix == 'O') {
      base = 8;
    } else if (prefix == 'x' || prefix == 'X') {
      base = 16;
    }
    if (base != 10) {
      digits.remove_prefix(2);
    } else {
      base = 8;
      digits.remove_prefix(1);
    }
  }

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  bool sawUnderscore = false;
  for (const char c : digits) {
    if (c == '_') {
      sawUnderscore = true;
      continue;
    }
    const unsigned digit = digitValue(c);
    if (digit >= base) return failure(IntSyntaxError::kParse);
    if (magnitude > (kMax - digit) / base) return failure(IntSyntaxError::kRange);
    magnitude = magnitude * base + digit;
  }
  if (sawUnderscore && !underscoresWellPlaced(text)) return failure(IntSyntaxError::kParse);

  constexpr auto kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kMaxPositive) return failure(IntSyntaxError::kRange);
    return ParsedInt{static_cast<std::int64_t>(magnitude), IntSyntaxError::kNone};
  }
  if (magnitude > kMaxPositive + 1) return failure(IntSyntaxError::kRange);
  // Negating in unsigned arithmetic reaches -2^63 without signed overflow.
  return ParsedInt{static_cast<std::int64_t>(0 - magnitude), IntSyntaxError::kNone};
}

std::string_view intSyntaxErrorText(IntSyntaxError error) {
  switch (error) {
    case IntSyntaxError::kParse:
      return "parse error";
    case IntSyntaxError::kRange:
      return "value out of range";
    case IntSyntaxError::kNone:
      break;
  }
  return {};
}

}  // namespace samplerows
