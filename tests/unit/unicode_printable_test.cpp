/*
 * Checks isGraphic and isPrintable against one table of code points with their expected class,
 * then sweeps all of ASCII. The table states the result for isGraphic; isPrintable must agree with
 * it everywhere except at the ASCII space, which is tested apart.
 */
#include "platform/unicode_printable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace samplerows {
namespace {

// One expectation; the text only labels a failure and takes no part in the check. A char32_t can
// also hold values past 0x10FFFF, which must come out as not graphic.
struct Case {
  char32_t codePoint;
  bool graphic;
  const char* what;
};

// Many rows sit on either side of a range's edge, where an off-by-one would show: 0xD7A3 is
// graphic and 0xD7A4 is not. The expectations are tied to Unicode 15.0, so data from a later
// version that assigns 0x2EBF0 needs that row changed.
const Case kCases[] = {
    {U'A', true, "Lu"},
    {U'~', true, "ASCII symbol, last graphic ASCII"},
    {U'!', true, "first graphic ASCII"},
    {U' ', false, "the ASCII space is a separator"},
    {0x00, false, "Cc"},
    {0x1F, false, "Cc"},
    {0x7F, false, "DEL"},
    {0x80, false, "C1 control"},
    {0x85, false, "next line, C1 control"},
    {0x9F, false, "last C1 control"},
    {0xA0, false, "no-break space, Zs"},
    {0xA1, true, "inverted exclamation mark, Po"},
    {0xAD, false, "soft hyphen, Cf"},
    {0xE9, true, "e acute, Ll"},
    {0x0300, true, "combining grave, Mn"},
    {0x0378, false, "unassigned"},
    {0x0660, true, "Arabic-Indic zero, Nd"},
    {0x2028, false, "line separator, Zl"},
    {0x2029, false, "paragraph separator, Zp"},
    {0x200B, false, "zero width space, Cf"},
    {0x3000, false, "ideographic space, Zs"},
    {0x3400, true, "first of CJK extension A (a First/Last range)"},
    {0x4DBF, true, "last of CJK extension A"},
    {0x4E00, true, "first CJK ideograph"},
    {0x9FFF, true, "last CJK ideograph"},
    {0xAC00, true, "first Hangul syllable"},
    {0xD7A3, true, "last Hangul syllable"},
    {0xD7A4, false, "unassigned after the Hangul syllables"},
    {0xD800, false, "surrogate, Cs"},
    {0xDFFF, false, "surrogate, Cs"},
    {0xE000, false, "private use, Co"},
    {0xF8FF, false, "private use, Co"},
    {0xFEFF, false, "byte order mark, Cf"},
    {0xFFFD, true, "replacement character, So"},
    {0xFFFE, false, "noncharacter"},
    {0xFFFF, false, "noncharacter"},
    {0x10000, true, "Linear B syllable, Lo"},
    {0x11F00, true, "Kawi, new in Unicode 15.0"},
    {0x1F600, true, "emoji, So"},
    {0x1F6DC, true, "wireless symbol, new in Unicode 15.0"},
    {0x31350, true, "first of CJK extension H, new in Unicode 15.0"},
    {0x323AF, true, "last of CJK extension H"},
    {0x2EBF0, false, "CJK extension I, not yet assigned in Unicode 15.0"},
    {0xE0001, false, "language tag, Cf"},
    {0xE0100, true, "variation selector 17, Mn"},
    {0xE01EF, true, "variation selector 256, the last graphic code point"},
    {0xE01F0, false, "unassigned"},
    {0xF0000, false, "plane 15 private use"},
    {0x10FFFD, false, "plane 16 private use"},
    {0x10FFFF, false, "noncharacter, the last code point"},
    {0x110000, false, "beyond Unicode"},
    {0xFFFFFFFF, false, "far beyond Unicode"},
};

TEST(UnicodePrintableTest, GraphicByGeneralCategory) {
  for (const Case& c : kCases) {
    // EXPECT lets the loop go on, so one run reports every wrong row. The cast makes the stream
    // print a number, shown in hexadecimal.
    EXPECT_EQ(isGraphic(c.codePoint), c.graphic)
        << "U+" << std::hex << static_cast<std::uint32_t>(c.codePoint) << " (" << c.what << ")";
  }
}

TEST(UnicodePrintableTest, PrintableAddsOnlyTheAsciiSpace) {
  EXPECT_TRUE(isPrintable(U' '));
  for (const Case& c : kCases) {
    // The table marks the space as not graphic, the opposite of what isPrintable returns. Other
    // spaces, such as 0xA0 and 0x3000, are not skipped and must stay unprintable.
    if (c.codePoint == U' ') continue;
    EXPECT_EQ(isPrintable(c.codePoint), c.graphic) << "U+" << std::hex << static_cast<std::uint32_t>(c.codePoint);
  }
}

TEST(UnicodePrintableTest, AsciiGraphicIsExactlyBangToTilde) {
  for (char32_t c = 0; c < 0x80; ++c) {
    // Both ends count as graphic, so 94 of the 128 values are: 0x20 and 0x7F just outside must be
    // refused.
    EXPECT_EQ(isGraphic(c), c >= 0x21 && c <= 0x7E) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace samplerows
