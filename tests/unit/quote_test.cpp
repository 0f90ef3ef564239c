/*
 * Drives quote, appendQuoted and decodeUtf8 through tables of byte strings and exact expected
 * results. The quoting table covers escapes, printable and non-printable characters and malformed
 * UTF-8; the decoding table checks the code point together with the number of bytes taken. Failure
 * messages of the decoding test are themselves rendered with quote.
 */
#include "platform/quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace samplerows {
namespace {

using namespace std::string_view_literals;

struct QuoteCase {
  std::string_view bytes;
  // The whole output, with the surrounding quotes.
  std::string_view quoted;
};

// The sv suffix keeps the length of each literal, so a zero byte counts as input instead of ending
// it. Raw strings on the right hold the backslashes as output text. An encoded U+FFFD stands as it
// is while a lone \xff is escaped, so a real replacement character must not be mistaken for a
// decoding failure.
const QuoteCase kQuoteCases[] = {
    {""sv, R"("")"sv},
    {"csv"sv, R"("csv")"sv},
    {"a=b"sv, R"("a=b")"sv},
    {"say \"hi\""sv, R"("say \"hi\"")"sv},
    {"C:\\my out"sv, R"("C:\\my out")"sv},
    {" ~"sv, R"(" ~")"sv},
    // Control bytes: the named escapes in their order, then \x for the rest.
    {"\a\b\f\n\r\t\v"sv, R"("\a\b\f\n\r\t\v")"sv},
    {"a\tb"sv, R"("a\tb")"sv},
    {"\x00|\x01|\x1f"sv, R"("\x00|\x01|\x1f")"sv},
    {"\x1b[0m"sv, R"("\x1b[0m")"sv},
    {"\x7f"sv, R"("\x7f")"sv},
    {"\x7f "sv, R"("\x7f ")"sv},
    // Printable non-ASCII stands unchanged, U+FFFD included.
    {"caf\xc3\xa9"sv, "\"caf\xc3\xa9\""sv},
    {"\xef\xbf\xbd"sv, "\"\xef\xbf\xbd\""sv},
    {"\xf0\x9f\x98\x80"sv, "\"\xf0\x9f\x98\x80\""sv},
    {"\xf0\x90\x80\x80"sv, "\"\xf0\x90\x80\x80\""sv},
    // Non-printable characters: \u below U+10000, \U from there on.
    {"a\xc2\xa0"
     "b"sv,
     R"("a\u00a0b")"sv},
    {"\xc2\x80"sv, R"("\u0080")"sv},
    {"\xc2\x9f"sv, R"("\u009f")"sv},
    {"\xc2\xad"sv, R"("\u00ad")"sv},
    {"\xe2\x80\x8b"sv, R"("\u200b")"sv},
    {"\xe2\x80\xa8"sv, R"("\u2028")"sv},
    {"\xef\xbb\xbf"sv, R"("\ufeff")"sv},
    {"\xee\x80\x80"sv, R"("\ue000")"sv},
    {"\xef\xbf\xbf"sv, R"("\uffff")"sv},
    {"\xf3\xa0\x80\x81"sv, R"("\U000e0001")"sv},
    {"\xf4\x8f\xbf\xbf"sv, R"("\U0010ffff")"sv},
    // Bytes that begin no valid sequence, one at a time.
    {"\xff"sv, R"("\xff")"sv},
    {"\xfe\xf5\xf8"sv, R"("\xfe\xf5\xf8")"sv},
    {"\x80"sv, R"("\x80")"sv},
    {"\xc3("sv, R"("\xc3(")"sv},
    {"\xc3"sv, R"("\xc3")"sv},
    {"\xe2\x80"sv, R"("\xe2\x80")"sv},
    {"\xe2\x80z"sv, R"("\xe2\x80z")"sv},
    {"\xf0\x9f\x98"sv, R"("\xf0\x9f\x98")"sv},
    {"\xc0\x80"sv, R"("\xc0\x80")"sv},
    {"\xc1\xbf"sv, R"("\xc1\xbf")"sv},
    {"\xe0\x80\x80"sv, R"("\xe0\x80\x80")"sv},
    {"\xe0\x9f\xbf"sv, R"("\xe0\x9f\xbf")"sv},
    {"\xf0\x8f\xbf\xbf"sv, R"("\xf0\x8f\xbf\xbf")"sv},
    {"\xed\xa0\x80"sv, R"("\xed\xa0\x80")"sv},
    {"\xed\xbf\xbf"sv, R"("\xed\xbf\xbf")"sv},
    {"\xf4\x90\x80\x80"sv, R"("\xf4\x90\x80\x80")"sv},
    // A broken sequence does not swallow the valid one after it.
    {"\xe2\xc3\xa9"sv, "\"\\xe2\xc3\xa9\""sv},
};

TEST(QuoteTest, RendersEachPieceByItsRule) {
  for (const QuoteCase& c : kQuoteCases) {
    EXPECT_EQ(quote(c.bytes), c.quoted) << "input of " << c.bytes.size() << " bytes: " << c.quoted;
  }
}

// Each call adds its own pair of quotes and no separator, which is why two quotes meet in the
// middle of the result.
TEST(QuoteTest, AppendQuotedKeepsWhatIsThere) {
  std::string out = "x=";
  appendQuoted(out, "a b");
  appendQuoted(out, "\xff");
  EXPECT_EQ(out, R"(x="a b""\xff")");
}

struct DecodeCase {
  std::string_view bytes;
  char32_t codePoint;
  // Bytes consumed: the sequence length, or 1 on rejection, so that a caller can go on at the next
  // byte.
  std::size_t length;
};

// The valid rows sit on the edges of each sequence length: \xdf\xbf is 0x1F << 6 | 0x3F = 0x7FF,
// the last two-byte value. The rejected rows include overlong forms, surrogates such as
// \xed\xa0\x80 (0xD800), truncated sequences, and \xf4\x90\x80\x80, which would be 0x110000, one
// past the last code point.
const DecodeCase kDecodeCases[] = {
    {"\x00"sv, 0, 1},
    {"\x7f"sv, 0x7F, 1},
    {"\xc2\x80"sv, 0x80, 2},
    {"\xdf\xbf"sv, 0x7FF, 2},
    {"\xe0\xa0\x80"sv, 0x800, 3},
    {"\xed\x9f\xbf"sv, 0xD7FF, 3},
    {"\xee\x80\x80"sv, 0xE000, 3},
    {"\xef\xbf\xbf"sv, 0xFFFF, 3},
    {"\xf0\x90\x80\x80"sv, 0x10000, 4},
    {"\xf4\x8f\xbf\xbf"sv, 0x10FFFF, 4},
    {"\xc3\xa9tail"sv, 0xE9, 2},
    {"\x80"sv, kInvalidCodePoint, 1},
    {"\xbf\x80"sv, kInvalidCodePoint, 1},
    {"\xc0\xaf"sv, kInvalidCodePoint, 1},
    {"\xc2"sv, kInvalidCodePoint, 1},
    {"\xc2z"sv, kInvalidCodePoint, 1},
    {"\xe0\x9f\xbf"sv, kInvalidCodePoint, 1},
    {"\xed\xa0\x80"sv, kInvalidCodePoint, 1},
    {"\xe2\x82"sv, kInvalidCodePoint, 1},
    {"\xe2\x82z"sv, kInvalidCodePoint, 1},
    {"\xf0\x8f\xbf\xbf"sv, kInvalidCodePoint, 1},
    {"\xf4\x90\x80\x80"sv, kInvalidCodePoint, 1},
    {"\xf0\x9f\x98z"sv, kInvalidCodePoint, 1},
    {"\xf5\x80\x80\x80"sv, kInvalidCodePoint, 1},
    {"\xff"sv, kInvalidCodePoint, 1},
};

TEST(QuoteTest, DecodesOneSequenceOrRejectsOneByte) {
  for (const DecodeCase& c : kDecodeCases) {
    // No case expects 99, so a decoder that leaves length unset fails the second check.
    std::size_t length = 99;
    EXPECT_EQ(decodeUtf8(c.bytes, length), c.codePoint) << quote(c.bytes);
    EXPECT_EQ(length, c.length) << quote(c.bytes);
  }
}

}  // namespace
}  // namespace samplerows
