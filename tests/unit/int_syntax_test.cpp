/*
 * Tests the conversion of text to a 64-bit signed integer with two tables, one of accepted texts
 * with their values and one of refused texts with the kind of error. Together they fix the rules
 * for signs, base prefixes, underscores and bounds, and which error is given when a text has
 * several faults.
 */
#include "platform/int_syntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace samplerows {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct Converts {
  std::string_view text;
  std::int64_t value;
};

// A leading 0 selects base 8, so "010" is 8 and "0_17" is 1*8+7 = 15. An underscore may follow the
// prefix as well as a digit. Length alone is no limit: leading zeros add nothing, and 21 octal
// sevens are 63 one bits, exactly kMax.
const Converts kConverts[] = {
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"00", 0},
    {"7", 7},
    {"+5", 5},
    {"-5", -5},
    {"1000", 1000},
    {"010", 8},
    {"0x1f", 31},
    {"0X1F", 31},
    {"0xfF", 255},
    {"-0x10", -16},
    {"0b101", 5},
    {"0B101", 5},
    {"0o17", 15},
    {"0O17", 15},
    {"1_000", 1000},
    {"1_2_3", 123},
    {"0x_1f", 31},
    {"0x1_f", 31},
    {"0b_1_0", 2},
    {"0o_17", 15},
    {"0_17", 15},
    {"-1_000", -1000},
    {"9223372036854775807", kMax},
    {"-9223372036854775808", kMin},
    {"0x7fffffffffffffff", kMax},
    {"-0x8000000000000000", kMin},
    {"0777777777777777777777", kMax},
    {"00000000000000000000000000001", 1},
};

TEST(IntSyntaxTest, Converts) {
  for (const Converts& c : kConverts) {
    const ParsedInt parsed = parseInt64(c.text);
    EXPECT_EQ(parsed.error, IntSyntaxError::kNone) << c.text;
    EXPECT_EQ(parsed.value, c.value) << c.text;
  }
}

// Holds no value, because the test does not check what a failed parse leaves in ParsedInt::value.
struct Fails {
  std::string_view text;
  IntSyntaxError error;
};

// Digits are read from the left into an unsigned 64-bit accumulator. Nineteen nines still fit, so
// in "9999999999999999999.9" the point is reached and gives kParse; twenty overflow, so a trailing
// "x" is not reached and the result is kRange. A misplaced underscore does not stop the reading,
// which is why "_" before twenty nines also gives kRange.
const Fails kFails[] = {
    {"", IntSyntaxError::kParse},
    {"+", IntSyntaxError::kParse},
    {"-", IntSyntaxError::kParse},
    {"+-5", IntSyntaxError::kParse},
    {"--5", IntSyntaxError::kParse},
    {"08", IntSyntaxError::kParse},
    {"09", IntSyntaxError::kParse},
    {"0x", IntSyntaxError::kParse},
    {"0X", IntSyntaxError::kParse},
    {"0b", IntSyntaxError::kParse},
    {"0o", IntSyntaxError::kParse},
    {"-0x", IntSyntaxError::kParse},
    {"0b102", IntSyntaxError::kParse},
    {"0o8", IntSyntaxError::kParse},
    {"0xg", IntSyntaxError::kParse},
    {"1.5", IntSyntaxError::kParse},
    {"1e3", IntSyntaxError::kParse},
    {"abc", IntSyntaxError::kParse},
    {" 5", IntSyntaxError::kParse},
    {"5 ", IntSyntaxError::kParse},
    {"\xef\xbc\x95", IntSyntaxError::kParse},  // a full-width digit five
    // Underscores: never first, last, doubled or right after the sign.
    {"_1", IntSyntaxError::kParse},
    {"1_", IntSyntaxError::kParse},
    {"1__0", IntSyntaxError::kParse},
    {"+_1", IntSyntaxError::kParse},
    {"-_1", IntSyntaxError::kParse},
    {"_", IntSyntaxError::kParse},
    {"0_", IntSyntaxError::kParse},
    {"0x_", IntSyntaxError::kParse},
    {"0x__1", IntSyntaxError::kParse},
    {"0x1_", IntSyntaxError::kParse},
    // Past the signed bounds.
    {"9223372036854775808", IntSyntaxError::kRange},
    {"-9223372036854775809", IntSyntaxError::kRange},
    {"0x8000000000000000", IntSyntaxError::kRange},
    {"18446744073709551615", IntSyntaxError::kRange},
    {"-18446744073709551615", IntSyntaxError::kRange},
    // Past the 64-bit accumulator: range at once, whatever follows.
    {"18446744073709551616", IntSyntaxError::kRange},
    {"0x10000000000000000", IntSyntaxError::kRange},
    {"99999999999999999999_", IntSyntaxError::kRange},
    {"_99999999999999999999", IntSyntaxError::kRange},
    {"99999999999999999999x", IntSyntaxError::kRange},
    // The first fault from the left decides.
    {"x99999999999999999999", IntSyntaxError::kParse},
    {"9999999999999999999.9", IntSyntaxError::kParse},
};

TEST(IntSyntaxTest, Fails) {
  for (const Fails& c : kFails) {
    const ParsedInt parsed = parseInt64(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

// The failure messages in flags_test.cpp end with these same wordings, so a change of text
// concerns both tests.
TEST(IntSyntaxTest, ReasonTexts) {
  EXPECT_EQ(intSyntaxErrorText(IntSyntaxError::kParse), "parse error");
  EXPECT_EQ(intSyntaxErrorText(IntSyntaxError::kRange), "value out of range");
}

}  // namespace
}  // namespace samplerows
