/*
 * Turns a byte string into quoted text in one pass from left to right. ASCII bytes are settled one
 * at a time; from 0x80 up, decodeUtf8 reads a whole sequence and tells the loop how far to step,
 * and isPrintable decides between the raw bytes and an escape.
 */
#include "platform/quote.h"

#include <cstdint>

#include "platform/unicode_printable.h"

namespace samplerows {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Writes the highest digit first: 0xAB with 2 digits shifts by 4, then by 0, and gives "ab".
// Digits beyond the given width are dropped.
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

void appendEscapedByte(std::string& out, unsigned char byte) {
  out.append("\\x");
  appendHex(out, byte, 2);
}

// The escape for the ASCII byte, or nullptr when it stands for itself.
const char* asciiEscape(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default:
      // Control bytes without a short escape, such as 0x01, also end here; appendQuoted then
      // writes them in \x form.
      return nullptr;
  }
}

}  // namespace

char32_t decodeUtf8(std::string_view bytes, std::size_t& length) {
  // Set before any check, so that each failing return leaves a step of one byte and a caller's
  // loop keeps moving.
  length = 1;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return lead;

  std::size_t size;
  char32_t value;
  // The allowed range of the second byte excludes overlong forms, surrogates
  // and values above U+10FFFF; later bytes are plain continuation bytes.
  unsigned char secondMin = 0x80;
  unsigned char secondMax = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms, so two-byte leads start at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else {
    return kInvalidCodePoint;
  }
  // Must come before the second byte is read, which may lie past the end.
  if (bytes.size() < size) return kInvalidCodePoint;
  if (at(1) < secondMin || at(1) > secondMax) return kInvalidCodePoint;
  for (std::size_t i = 1; i < size; ++i) {
    if (!isContinuation(at(i))) return kInvalidCodePoint;
    // Each later byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (at(i) & 0x3Fu);
  }
  length = size;
  return value;
}

void appendQuoted(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      ++i;
      if (const char* escape = asciiEscape(byte)) {
        out.append(escape);
      } else if (byte < 0x20 || byte == 0x7F) {
        appendEscapedByte(out, byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      continue;
    }
    std::size_t length;
    const char32_t codePoint = decodeUtf8(bytes.substr(i), length);
    if (codePoint == kInvalidCodePoint) {
      // Only this byte is escaped and length is 1, so the next byte is tried afresh: a lone E2 82
      // becomes \xe2\x82.
      appendEscapedByte(out, byte);
    } else if (isPrintable(codePoint)) {
      out.append(bytes.substr(i, length));
    } else if (codePoint < 0x10000) {
      out.append("\\u");
      appendHex(out, codePoint, 4);
    } else {
      out.append("\\U");
      appendHex(out, codePoint, 8);
    }
    i += length;
  }
  out.push_back('"');
}

std::string quote(std::string_view bytes) {
  std::string out;
  appendQuoted(out, bytes);
  return out;
}

}  // namespace samplerows
