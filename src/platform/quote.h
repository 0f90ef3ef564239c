// Double-quoted rendering of byte strings, as the option messages (%q) and
// the log line's quoted values show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace samplerows {

// The bytes between double quotes: \" and \\ escaped; \a \b \f \n \r \t \v;
// other bytes below 0x20, 0x7F and bytes that begin no valid UTF-8 sequence
// as \xhh; other non-printable characters as \uhhhh or \Uhhhhhhhh (lower-case
// hex); printable characters (the space and Unicode L, M, N, P, S) unchanged.
std::string quote(std::string_view bytes);

// Appends quote(bytes) to out.
void appendQuoted(std::string& out, std::string_view bytes);

// Decodes one UTF-8 sequence at the start of bytes (non-empty). Returns the
// code point and sets length to the bytes it takes; a byte that begins no
// valid sequence (stray continuation, cut short, overlong, surrogate, above
// U+10FFFF) gives kInvalidCodePoint with length 1.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
char32_t decodeUtf8(std::string_view bytes, std::size_t& length);

}  // namespace samplerows
