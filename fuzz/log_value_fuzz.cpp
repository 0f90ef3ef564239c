// Fuzzes the log line's value rendering: a value is bare exactly when no
// quoting rule fires, and otherwise it is the double-quoted rendering.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "platform/quote.h"
#include "platform/unicode_printable.h"

namespace {

// The quoting rules, read one by one from the bytes.
bool mustQuote(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == ' ' || byte == '=' || byte == '"') return true;
      ++i;
      continue;
    }
    std::size_t length = 0;
    const char32_t cp = samplerows::decodeUtf8(text.substr(i), length);
    if (cp == samplerows::kInvalidCodePoint || cp == 0xFFFD || !samplerows::isPrintable(cp)) return true;
    i += length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string rendered;
  samplerows::appendLogText(rendered, input);
  const bool quoted = mustQuote(input);
  if (samplerows::logTextNeedsQuoting(input) != quoted) std::abort();
  if (quoted ? rendered != samplerows::quote(input) : rendered != input) std::abort();
  return 0;
}
