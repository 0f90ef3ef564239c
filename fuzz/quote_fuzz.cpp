// Fuzzes the double-quoted rendering: the result must read back to the
// original bytes, and only escapes and printable characters may appear.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/quote.h"
#include "platform/unicode_printable.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  std::abort();  // upper-case or other digits are never written
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads a quoted rendering back into bytes; aborts on anything malformed.
std::string unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size();) {
    const char c = q[i];
    if (c == '"') std::abort();  // an inner quote is always escaped
    if (c != '\\') {
      std::size_t length = 0;
      const char32_t cp = samplerows::decodeUtf8(q.substr(i), length);
      // Unescaped text must be valid UTF-8 and printable.
      if (cp == samplerows::kInvalidCodePoint || !samplerows::isPrintable(cp)) std::abort();
      out.append(q.substr(i, length));
      i += length;
      continue;
    }
    if (i + 1 >= q.size()) std::abort();
    const char e = q[i + 1];
    i += 2;
    auto hex = [&](int digits) {
      if (i + static_cast<std::size_t>(digits) > q.size()) std::abort();
      std::uint32_t v = 0;
      for (int k = 0; k < digits; ++k) v = v * 16 + static_cast<std::uint32_t>(hexValue(q[i++]));
      return v;
    };
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': out += static_cast<char>(hex(2)); break;
      case 'u': appendUtf8(out, hex(4)); break;
      case 'U': appendUtf8(out, hex(8)); break;
      default: std::abort();
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = samplerows::quote(input);
  if (unquote(quoted) != input) std::abort();
  return 0;
}
