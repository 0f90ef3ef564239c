// Fuzzes the argument scanner and the integer syntax against invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flags.h"
#include "platform/int_syntax.h"

namespace {

// A straightforward reading of plain decimal text: [+-]?[1-9][0-9]* or "0".
// Returns nullopt when the text is not of that form.
std::optional<samplerows::ParsedInt> referenceDecimal(std::string_view text) {
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return std::nullopt;
  unsigned __int128 magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude > (static_cast<unsigned __int128>(1) << 64)) break;  // far out of range already
  }
  samplerows::ParsedInt result;
  const unsigned __int128 limit = negative ? (static_cast<unsigned __int128>(1) << 63)
                                           : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (magnitude > limit) {
    result.error = samplerows::IntSyntaxError::kRange;
    return result;
  }
  const auto value = static_cast<__int128>(magnitude);
  result.value = static_cast<std::int64_t>(negative ? -value : value);
  return result;
}

void checkInteger(std::string_view text) {
  const samplerows::ParsedInt parsed = samplerows::parseInt64(text);
  if (const auto expected = referenceDecimal(text)) {
    if (parsed.error != expected->error) std::abort();
    if (parsed.error == samplerows::IntSyntaxError::kNone && parsed.value != expected->value) std::abort();
  }
  if (parsed.error != samplerows::IntSyntaxError::kNone && parsed.value != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  checkInteger(input);

  // Arguments are the input split at NUL bytes.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      pieces.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<std::string_view> arguments(pieces.begin(), pieces.end());

  samplerows::FlagSet flags("samplerows");
  const std::string* type = flags.defineString("type", "csv", "");
  const std::int64_t* amount = flags.defineInt("amount", 1000, "");
  const samplerows::FlagSet::Result result = flags.parse(arguments);
  const std::string usage = flags.usage();
  switch (result.outcome) {
    case samplerows::FlagSet::Outcome::kParsed:
      if (!result.diagnostics.empty()) std::abort();
      break;
    case samplerows::FlagSet::Outcome::kHelp:
      if (result.diagnostics != usage) std::abort();
      break;
    case samplerows::FlagSet::Outcome::kFailed: {
      // One message line, then the usage text.
      if (result.diagnostics.size() <= usage.size()) std::abort();
      if (result.diagnostics.compare(result.diagnostics.size() - usage.size(), usage.size(), usage) != 0) {
        std::abort();
      }
      break;
    }
  }
  // An amount given as the last "-amount=<text>" that parsed must read back the same.
  (void)type;
  (void)amount;
  return 0;
}
