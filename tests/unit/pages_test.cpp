/*
 * Checks, byte for byte, how column values are cut into Parquet pages and how dictionary pages are
 * built. Helpers turn a compact description of values into ColumnValues, run one of the cutters,
 * and return PageRecords whose bytes stay in a shared store. Tests then compare those bytes with
 * literal hex, or pass a record to decode, which parses and decompresses it and compares the
 * record's fields with its own header. A DictionaryRecord has to be filled by cutting data pages
 * before a dictionary page can be built from it.
 */
#include "parquet_writer/pages.h"

#include <gtest/gtest.h>
#include <snappy.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "unit/hex.h"

namespace samplerows::parquet {
namespace {

using testing_hex::fromHex;
using testing_hex::hex;

// A page ends with the value that brings its measured size to this many bytes or more, so the
// boundary counts in the tests below follow from it.
constexpr std::int64_t kThreshold = 8192;
// Shows up as the leading byte 20 (hex for 32) of the dictionary-encoded bodies, and makes each
// index in them four bytes wide.
constexpr int kBitWidth = 32;
constexpr auto kSnappy = format::CompressionCodec::SNAPPY;

ColumnDescriptor column(std::string name, format::Type::type type, format::Encoding::type encoding) {
  ColumnDescriptor descriptor;
  descriptor.fieldName = name;
  descriptor.annotation.name = name;
  descriptor.annotation.type = type;
  descriptor.annotation.encoding = encoding;
  // Only text columns get a converted type; for INT32 the field keeps whatever the descriptor
  // starts with.
  if (type == format::Type::BYTE_ARRAY) descriptor.annotation.convertedType = format::ConvertedType::UTF8;
  descriptor.pathInSchema = {name};
  return descriptor;
}

// The id column goes through the plain cutter. The two dictionary columns differ only in name;
// tests of page boundaries pair sport with a ten-byte text and food with a five-byte one, so their
// pages end at different counts.
const ColumnDescriptor kId = column("id", format::Type::INT32, format::Encoding::PLAIN);
const ColumnDescriptor kSport = column("sport", format::Type::BYTE_ARRAY, format::Encoding::PLAIN_DICTIONARY);
const ColumnDescriptor kFood = column("food", format::Type::BYTE_ARRAY, format::Encoding::PLAIN_DICTIONARY);

ColumnValues ids(std::int64_t first, std::size_t count) {
  ColumnValues values;
  for (std::size_t i = 0; i < count; ++i) {
    // The index is made signed before the addition, so a negative first value, such as -7, counts
    // upwards correctly.
    values.int32s.push_back(static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)));
  }
  return values;
}

// Appends the texts one at a time, even equal neighbours, whereas repeated hands over a text and
// its count in one call. Tests using this helper therefore show that runs are found across
// separate appends.
ColumnValues texts(const std::vector<std::string_view>& list) {
  ColumnValues values;
  for (const std::string_view text : list) values.appendText(text);
  return values;
}

ColumnValues repeated(std::string_view text, std::size_t count) {
  ColumnValues values;
  values.appendText(text, count);
  return values;
}

using testing_hex::littleEndian;

// Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so a value that is not negative is simply doubled. That
// lets the same helper give both the integers in a Thrift compact header and the run headers in a
// dictionary-encoded body.
std::string zigzagVarint(std::int32_t value) {
  auto bits = (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
  std::string bytes;
  // Seven bits go out at a time, lowest first, with the top bit set while more follow. For 250 the
  // doubled value is 500: the first byte is 0x74 with the top bit set, F4, and the remaining 500
  // >> 7 = 3 gives 03.
  for (; bits >= 0x80; bits >>= 7) bytes.push_back(static_cast<char>((bits & 0x7FU) | 0x80U));
  bytes.push_back(static_cast<char>(bits));
  return bytes;
}

// A page read back: its header parsed with Thrift, its block decompressed.
// Holds the bytes of every page the tests cut; never cleared, so pages stay
// readable for as long as a test keeps them.
PageStore& testPageStore() {
  // One store serves the whole test program because the cutting helpers return their records after
  // their own scratch space is gone; a store local to a helper would take the page bytes with it.
  static PageStore store;
  return store;
}

// Here block is the payload as stored after the header, and body is the same payload after
// decompression. The two are equal for uncompressed pages.
struct DecodedPage {
  format::PageHeader header;
  std::uint32_t headerLength = 0;
  std::string block;
  std::string body;
};

// The codec must be the one the page was cut with, since it alone decides whether the block is
// decompressed. The checks are EXPECT rather than ASSERT because ASSERT can only be used in
// functions returning void.
DecodedPage decode(const PageRecord& page, format::CompressionCodec::type codec = kSnappy) {
  DecodedPage decoded;
  // The Thrift buffer takes a pointer to non-const bytes, hence the cast. With OBSERVE it neither
  // copies nor owns them, and it is only read from here, so the stored page stays unchanged.
  auto* data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(page.bytes.data()));
  auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
      data, static_cast<std::uint32_t>(page.bytes.size()), apache::thrift::transport::TMemoryBuffer::OBSERVE);
  apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TMemoryBuffer> protocol(buffer);
  // Reading returns the number of bytes consumed, which is the only way to know where the header
  // stops and the block starts.
  decoded.headerLength = decoded.header.read(&protocol);
  decoded.block = std::string(page.bytes.substr(decoded.headerLength));
  if (codec == kSnappy) {
    EXPECT_TRUE(snappy::Uncompress(decoded.block.data(), decoded.block.size(), &decoded.body));
  } else {
    decoded.body = decoded.block;
  }

  // The record's own fields agree with the header it carries.
  EXPECT_EQ(static_cast<std::uint32_t>(page.headerLength), decoded.headerLength);
  EXPECT_EQ(page.type, decoded.header.type);
  EXPECT_EQ(page.compressedPageSize, decoded.header.compressed_page_size);
  EXPECT_EQ(page.uncompressedPageSize, decoded.header.uncompressed_page_size);
  EXPECT_EQ(decoded.block.size(), static_cast<std::size_t>(decoded.header.compressed_page_size));
  EXPECT_EQ(decoded.body.size(), static_cast<std::size_t>(decoded.header.uncompressed_page_size));
  // Dictionary pages carry no data page header, so value count, encoding and statistics are
  // compared for data pages only.
  if (page.type == format::PageType::DATA_PAGE) {
    EXPECT_EQ(page.numValues, decoded.header.data_page_header.num_values);
    EXPECT_EQ(page.encoding, decoded.header.data_page_header.encoding);
    EXPECT_EQ(page.minBytes, decoded.header.data_page_header.statistics.min);
    EXPECT_EQ(page.maxBytes, decoded.header.data_page_header.statistics.max);
  }
  return decoded;
}

std::vector<PageRecord> plainPages(const ColumnValues& values, format::CompressionCodec::type codec = kSnappy) {
  PageScratch scratch;
  std::vector<PageRecord> pages;
  cutPlainPages(kId, values, kThreshold, codec, scratch, testPageStore(), pages);
  return pages;
}

// The dictionary belongs to the caller and keeps its entries between calls. Tests use this to cut
// a second slice against the same entries, or to build a dictionary page afterwards.
std::vector<PageRecord> dictionaryPages(DictionaryRecord& dictionary, const ColumnValues& values,
                                        const ColumnDescriptor& descriptor = kSport) {
  PageScratch scratch;
  std::vector<PageRecord> pages;
  cutDictionaryPages(dictionary, descriptor, values, kThreshold, kBitWidth, kSnappy, scratch, testPageStore(), pages);
  return pages;
}

// Gives the expected statistics bytes for a page holding one distinct text. Minimum and maximum
// are then equal, and each is written twice, so the same length-prefixed value appears four times
// around a null count of zero.
std::string statisticsOf(std::string_view text) {
  // Only texts of ten or five bytes work here: any length other than 10 gets the prefix 05.
  const std::string length = fromHex(text.size() == 10 ? "0A" : "05");
  const std::string value = length + std::string(text);
  return fromHex("1C 18") + value + fromHex("18") + value + fromHex("16 00 28") + value + fromHex("18") + value +
         fromHex("00");
}

TEST(DictionaryPageCutterTest, SportPageOf250Values) {
  DictionaryRecord dictionary;
  const std::vector<PageRecord> pages = dictionaryPages(dictionary, repeated("ice hockey", 250));
  // ASSERT leaves the test at once, which matters because indexing an empty vector below would be
  // undefined.
  ASSERT_EQ(pages.size(), 1U);
  const PageRecord& page = pages[0];
  const std::string header =
      fromHex("15 00 15 0E 15 12 2C 15 F4 03 15 04 15 06 15 06") + statisticsOf("ice hockey") + fromHex("00 00");
  // 16 bytes come before the statistics, the statistics take 52 (four values of 11 bytes each and
  // 8 bytes around them), and 2 closing bytes follow: 70.
  ASSERT_EQ(header.size(), 70U);
  // In the block, 07 is Snappy's uncompressed length and 18 its tag for a literal of 7 bytes. The
  // body follows: bit width 32, run header F4 03 (2 * 250 = 500), and index 0 in four bytes.
  EXPECT_EQ(hex(page.bytes), hex(header + fromHex("07 18 20 F4 03 00 00 00 00")));
  EXPECT_EQ(page.bytes.size(), 79U);
  EXPECT_EQ(page.headerLength, 70);
  EXPECT_EQ(page.uncompressedPageSize, 7);
  EXPECT_EQ(page.compressedPageSize, 9);
  EXPECT_EQ(page.numValues, 250);
  EXPECT_EQ(page.encoding, format::Encoding::PLAIN_DICTIONARY);
  EXPECT_EQ(page.minBytes, "ice hockey");
  EXPECT_EQ(page.maxBytes, "ice hockey");
  EXPECT_EQ(page.nullCount, 0);
  EXPECT_EQ(dictionary.entries, std::vector<std::string>{"ice hockey"});
  EXPECT_EQ(dictionary.indexOf.at("ice hockey"), 0);
}

TEST(DictionaryPageCutterTest, FoodPageOf250Values) {
  DictionaryRecord dictionary;
  const std::vector<PageRecord> pages = dictionaryPages(dictionary, repeated("pizza", 250), kFood);
  ASSERT_EQ(pages.size(), 1U);
  const std::string header =
      fromHex("15 00 15 0E 15 12 2C 15 F4 03 15 04 15 06 15 06") + statisticsOf("pizza") + fromHex("00 00");
  // Each of the four statistics values is 5 bytes shorter than for the sport text, so the header
  // shrinks from 70 to 50. The block is unchanged, because it holds an index and not the text.
  ASSERT_EQ(header.size(), 50U);
  EXPECT_EQ(hex(pages[0].bytes), hex(header + fromHex("07 18 20 F4 03 00 00 00 00")));
  EXPECT_EQ(pages[0].bytes.size(), 59U);
  EXPECT_EQ(pages[0].headerLength, 50);
}

TEST(DictionaryPageBuilderTest, OneEntryPages) {
  DictionaryRecord sport;
  // 3000 values spread over several data pages, yet they leave a single dictionary entry. The data
  // pages themselves are not needed here.
  dictionaryPages(sport, repeated("ice hockey", 3000));
  const PageRecord sportPage = buildDictionaryPage(sport, kThreshold, kSnappy, testPageStore());
  EXPECT_EQ(hex(sportPage.bytes),
            "15 04 15 1C 15 20 4C 15 02 15 00 00 00 0E 34 0A 00 00 00 69 63 65 20 68 6F 63 6B 65 79");
  // The body is a 4-byte length and 10 bytes of text, 14 in all. Snappy adds 2 bytes, and the
  // 13-byte header brings the page to 29. For the food text below it is 4 + 5 + 2 + 13 = 24.
  EXPECT_EQ(sportPage.bytes.size(), 29U);
  EXPECT_EQ(sportPage.type, format::PageType::DICTIONARY_PAGE);
  EXPECT_EQ(sportPage.headerLength, 13);
  EXPECT_EQ(sportPage.uncompressedPageSize, 14);
  EXPECT_EQ(sportPage.compressedPageSize, 16);

  DictionaryRecord food;
  dictionaryPages(food, repeated("pizza", 1), kFood);
  const PageRecord foodPage = buildDictionaryPage(food, kThreshold, kSnappy, testPageStore());
  EXPECT_EQ(hex(foodPage.bytes), "15 04 15 12 15 16 4C 15 02 15 00 00 00 09 20 05 00 00 00 70 69 7A 7A 61");
  EXPECT_EQ(foodPage.bytes.size(), 24U);

  const DecodedPage decoded = decode(sportPage);
  EXPECT_EQ(decoded.header.dictionary_page_header.num_values, 1);
  EXPECT_FALSE(decoded.header.__isset.data_page_header);
}

TEST(DictionaryPageBuilderTest, EntriesInIndexOrder) {
  DictionaryRecord dictionary;
  dictionaryPages(dictionary, texts({"b", "", "ab"}));
  const DecodedPage decoded = decode(buildDictionaryPage(dictionary, kThreshold, kSnappy, testPageStore()));
  // Entries stand in order of first appearance, not sorted, because data pages refer to them by
  // position. The empty text is an entry like the others, stored as a zero length with no bytes
  // after it.
  EXPECT_EQ(hex(decoded.body), "01 00 00 00 62 00 00 00 00 02 00 00 00 61 62");
  EXPECT_EQ(decoded.header.dictionary_page_header.num_values, 3);
  EXPECT_EQ(decoded.header.dictionary_page_header.encoding, format::Encoding::PLAIN);
}

TEST(PlainPageCutterTest, IdPageForZeroTo249) {
  const std::vector<PageRecord> pages = plainPages(ids(0, 250));
  ASSERT_EQ(pages.size(), 1U);
  std::string body;
  for (std::int32_t value = 0; value < 250; ++value) body += littleEndian(value);
  std::string block;
  // The expected block is compressed here instead of being written out as hex, so its size is
  // known only at run time and goes into the header through zigzagVarint. The uncompressed size is
  // fixed: 250 * 4 = 1000, doubled to 2000, which is D0 0F.
  snappy::Compress(body.data(), body.size(), &block);
  const std::string header = fromHex("15 00 15 D0 0F 15") + zigzagVarint(static_cast<std::int32_t>(block.size())) +
                             fromHex(
                                 "2C 15 F4 03 15 00 15 06 15 06 1C 18 04 F9 00 00 00 18 04 00 00 00 00 16 00 "
                                 "28 04 F9 00 00 00 18 04 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(pages[0].bytes), hex(header + block));
  EXPECT_EQ(pages[0].encoding, format::Encoding::PLAIN);
  EXPECT_EQ(hex(pages[0].minBytes), "00 00 00 00");
  EXPECT_EQ(hex(pages[0].maxBytes), "F9 00 00 00");
  EXPECT_EQ(decode(pages[0]).body, body);
}

TEST(PageCutterTest, OneValuePages) {
  const std::vector<PageRecord> idPages = plainPages(ids(-7, 1));
  ASSERT_EQ(idPages.size(), 1U);
  // -7 in two's complement, lowest byte first.
  EXPECT_EQ(hex(decode(idPages[0]).body), "F9 FF FF FF");
  EXPECT_EQ(idPages[0].numValues, 1);

  for (const ColumnDescriptor* descriptor : {&kSport, &kFood}) {
    DictionaryRecord dictionary;
    const std::vector<PageRecord> pages =
        dictionaryPages(dictionary, repeated(descriptor == &kSport ? "ice hockey" : "pizza", 1), *descriptor);
    ASSERT_EQ(pages.size(), 1U);
    const DecodedPage decoded = decode(pages[0]);
    EXPECT_EQ(hex(decoded.body), "20 02 00 00 00 00");
    EXPECT_EQ(hex(decoded.block), "06 14 20 02 00 00 00 00");
    EXPECT_EQ(pages[0].numValues, 1);
  }
}

// The pages cut from slices of the sizes the writer makes, and at the page
// boundaries; every page read back holds the body its values give.
struct CutCase {
  // Picks the cutter, the text and the descriptor together. The test treats a letter other than
  // 'i' and 's' as food.
  char column;  // 'i' id, 's' sport, 'f' food
  std::size_t values;
  // The expected number of values in each page, in page order.
  std::vector<std::int32_t> pageSizes;
};

class PageCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(PageCutTest, CutsPagesAndEncodesTheirBodies) {
  const CutCase& cut = GetParam();
  std::vector<PageRecord> pages;
  std::string_view text = cut.column == 's' ? "ice hockey" : "pizza";
  DictionaryRecord dictionary;
  if (cut.column == 'i') {
    pages = plainPages(ids(1000, cut.values));
  } else {
    pages = dictionaryPages(dictionary, repeated(text, cut.values), cut.column == 's' ? kSport : kFood);
  }
  std::vector<std::int32_t> sizes;
  // The id that the next page must start with. It moves on by each page's count, so a value lost
  // or repeated at a page boundary would make the following body differ.
  std::int32_t first = 1000;
  for (const PageRecord& page : pages) {
    sizes.push_back(page.numValues);
    const DecodedPage decoded = decode(page);
    std::string body;
    if (cut.column == 'i') {
      for (std::int32_t i = 0; i < page.numValues; ++i) body += littleEndian(first + i);
      EXPECT_EQ(page.minBytes, littleEndian(first));
      EXPECT_EQ(page.maxBytes, littleEndian(first + page.numValues - 1));
      first += page.numValues;
    } else {
      // A page of one repeated text is a single run of index 0, however many pages came before it,
      // since the pages share one dictionary.
      body = fromHex("20") + zigzagVarint(page.numValues) + littleEndian(0);  // 2n as a varint
      EXPECT_EQ(page.minBytes, text);
      EXPECT_EQ(page.maxBytes, text);
    }
    EXPECT_EQ(decoded.body, body);
  }
  EXPECT_EQ(sizes, cut.pageSizes);
  if (cut.column != 'i') {
    EXPECT_EQ(dictionary.entries.size(), 1U);
  }
}

// Ids: the first value is not measured, then 2048 * 4 = 8192 reaches the threshold, giving 2049 a
// page. Sport: 819 * 10 = 8190 falls short and the 820th value reaches 8200. Food: 1638 * 5 = 8190
// falls short and the 1639th reaches 8195. Exactly a page's worth gives one page with no empty
// page after it, and one value more opens a second.
INSTANTIATE_TEST_SUITE_P(
    Slices, PageCutTest,
    testing::Values(CutCase{'i', 1, {1}}, CutCase{'i', 250, {250}}, CutCase{'i', 2458, {2049, 409}},
                    CutCase{'i', 1229, {1229}}, CutCase{'i', 1366, {1366}}, CutCase{'i', 2049, {2049}},
                    CutCase{'i', 2050, {2049, 1}}, CutCase{'s', 1, {1}}, CutCase{'s', 250, {250}},
                    CutCase{'s', 2458, {820, 820, 818}}, CutCase{'s', 1229, {820, 409}}, CutCase{'s', 1366, {820, 546}},
                    CutCase{'s', 820, {820}}, CutCase{'s', 821, {820, 1}}, CutCase{'f', 1, {1}},
                    CutCase{'f', 250, {250}}, CutCase{'f', 2458, {1639, 819}}, CutCase{'f', 1229, {1229}},
                    CutCase{'f', 1366, {1366}}, CutCase{'f', 1639, {1639}}, CutCase{'f', 1640, {1639, 1}}));

struct RunCase {
  std::size_t values;
  std::string body;
};

class RunHeaderTest : public testing::TestWithParam<RunCase> {};

TEST_P(RunHeaderTest, RunLengthTimesTwoAsVarint) {
  DictionaryRecord dictionary;
  const std::vector<PageRecord> pages = dictionaryPages(dictionary, repeated("ice hockey", GetParam().values));
  // Holds only for up to 820 values, the most of this text that one page takes.
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(hex(decode(pages[0]).body), GetParam().body);
}

// The run header grows at 64: 63 doubles to 126, which fits in one byte as 7E, while 64 doubles to
// 128 and needs two, 80 01. 820 doubles to 1640, or E8 0C.
INSTANTIATE_TEST_SUITE_P(Lengths, RunHeaderTest,
                         testing::Values(RunCase{63, "20 7E 00 00 00 00"}, RunCase{64, "20 80 01 00 00 00 00"},
                                         RunCase{820, "20 E8 0C 00 00 00 00"}));

TEST(DictionaryPageCutterTest, OneRunPerStretchOfEqualValues) {
  DictionaryRecord dictionary;
  std::vector<PageRecord> pages = dictionaryPages(dictionary, texts({"b", "b", "a", "b"}));
  ASSERT_EQ(pages.size(), 1U);
  // Three runs: two of index 0, one of index 1, one of index 0 again. The last "b" reuses its
  // entry but cannot join the first run, because "a" lies between them.
  EXPECT_EQ(hex(decode(pages[0]).body), "20 04 00 00 00 00 02 01 00 00 00 02 00 00 00 00");
  // The minimum follows the texts, not the indexes: "a" came second and has index 1.
  EXPECT_EQ(pages[0].minBytes, "a");
  EXPECT_EQ(pages[0].maxBytes, "b");

  // A later slice of the same row group reuses the entries and adds only new values.
  pages = dictionaryPages(dictionary, texts({"a", "c", "c"}));
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(hex(decode(pages[0]).body), "20 02 01 00 00 00 04 02 00 00 00");
  EXPECT_EQ(dictionary.entries, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(dictionary.indexOf.size(), 3U);
}

TEST(DictionaryPageCutterTest, RunsEndAtThePageBoundary) {
  // The 820th value of 10 bytes brings the measured size to 8200; the run
  // it belongs to goes on in the next page.
  std::vector<std::string_view> values(818, "ice hockey");
  // The first 818 values measure 8180 bytes, so two of these ten still go into the first page and
  // the other eight into the second.
  values.insert(values.end(), 10, "0123456789");
  DictionaryRecord dictionary;
  const std::vector<PageRecord> pages = dictionaryPages(dictionary, texts(values));
  ASSERT_EQ(pages.size(), 2U);
  // 818 doubles to 1636, or E4 0C, and the two values of the new text give 04 with index 1. The
  // second page starts a fresh run header, 10 (2 * 8 in hex), with the same index.
  EXPECT_EQ(hex(decode(pages[0]).body), "20 E4 0C 00 00 00 00 04 01 00 00 00");
  EXPECT_EQ(hex(decode(pages[1]).body), "20 10 01 00 00 00");
  EXPECT_EQ(pages[0].minBytes, "0123456789");
  EXPECT_EQ(pages[0].maxBytes, "ice hockey");
  EXPECT_EQ(pages[1].minBytes, "0123456789");
}

TEST(PageStatisticsTest, Int32WrapsCompareSigned) {
  // Rows 2^31 - 1 and 2^31 give the values 2^31 - 1 and -2^31.
  ColumnValues values;
  // The smallest int32 is written as a subtraction because 2147483648 does not fit an int, so
  // negating it would not give an int literal.
  values.int32s = {2147483647, -2147483647 - 1, 0};
  const std::vector<PageRecord> pages = plainPages(values);
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(hex(pages[0].minBytes), "00 00 00 80");
  EXPECT_EQ(hex(pages[0].maxBytes), "FF FF FF 7F");
  // Binding a reference to a member of the returned temporary keeps the whole DecodedPage alive
  // until the end of the test.
  const format::Statistics& statistics = decode(pages[0]).header.data_page_header.statistics;
  EXPECT_EQ(hex(statistics.min_value), "00 00 00 80");
  EXPECT_EQ(hex(statistics.max_value), "FF FF FF 7F");
  // The null count has to be present even though it is zero, while the distinct count is left out.
  EXPECT_TRUE(statistics.__isset.null_count);
  EXPECT_EQ(statistics.null_count, 0);
  EXPECT_FALSE(statistics.__isset.distinct_count);
}

TEST(PageStatisticsTest, TextsCompareAsUnsignedBytes) {
  DictionaryRecord dictionary;
  const std::vector<PageRecord> pages = dictionaryPages(dictionary, texts({"z", "\xC3\xA9", "ab", "abc"}));
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(pages[0].minBytes, "ab");
  // The first byte, C3, is above 'z' when read as unsigned; as a signed char it would be negative
  // and sort first. At the other end "ab" comes before "abc", being its prefix.
  EXPECT_EQ(pages[0].maxBytes, "\xC3\xA9");
}

struct LessCase {
  format::Type::type type;
  std::string a;
  std::string b;
  // Whether a sorts strictly before b; equal values give false.
  bool less;
};

class StatisticLessTest : public testing::TestWithParam<LessCase> {};

TEST_P(StatisticLessTest, OrdersByType) {
  EXPECT_EQ(statisticLess(GetParam().type, GetParam().a, GetParam().b), GetParam().less);
}

// The INT32 bytes are little-endian, so comparing them as text would go wrong: 00 01 00 00 is 256
// and not less than FF 00 00 00, which is 255, although its first byte is smaller. Likewise FF FF
// FF FF is -1 and comes before 0.
INSTANTIATE_TEST_SUITE_P(
    Pairs, StatisticLessTest,
    testing::Values(LessCase{format::Type::INT32, fromHex("FF FF FF FF"), fromHex("00 00 00 00"), true},
                    LessCase{format::Type::INT32, fromHex("00 00 00 80"), fromHex("FF FF FF 7F"), true},
                    LessCase{format::Type::INT32, fromHex("00 01 00 00"), fromHex("FF 00 00 00"), false},
                    LessCase{format::Type::INT32, fromHex("05 00 00 00"), fromHex("05 00 00 00"), false},
                    LessCase{format::Type::BYTE_ARRAY, "z", "\x80", true},
                    LessCase{format::Type::BYTE_ARRAY, "ab", "abc", true},
                    LessCase{format::Type::BYTE_ARRAY, "abc", "ab", false},
                    LessCase{format::Type::BYTE_ARRAY, "", "a", true},
                    LessCase{format::Type::BYTE_ARRAY, "pizza", "pizza", false}));

TEST(PageCodecTest, UncompressedPagesCarryTheBody) {
  const std::vector<PageRecord> pages = plainPages(ids(0, 3), format::CompressionCodec::UNCOMPRESSED);
  ASSERT_EQ(pages.size(), 1U);
  const DecodedPage decoded = decode(pages[0], format::CompressionCodec::UNCOMPRESSED);
  EXPECT_EQ(hex(decoded.block), "00 00 00 00 01 00 00 00 02 00 00 00");
  // Three values of four bytes, with nothing added by a codec.
  EXPECT_EQ(pages[0].compressedPageSize, 12);
}

TEST(PlainPageCutterTest, TextValuesWithLengthPrefix) {
  // The first value is unmeasured; then 2 + 1 bytes reach a threshold of 3.
  const ColumnDescriptor descriptor = column("t", format::Type::BYTE_ARRAY, format::Encoding::PLAIN);
  PageScratch scratch;
  std::vector<PageRecord> pages;
  // Only the text bytes are measured, not the 4-byte length prefixes. Were they counted, "de"
  // alone would measure 6 and end the first page before "f".
  cutPlainPages(descriptor, texts({"abc", "de", "f", "g"}), 3, kSnappy, scratch, testPageStore(), pages);
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(hex(decode(pages[0]).body), "03 00 00 00 61 62 63 02 00 00 00 64 65 01 00 00 00 66");
  EXPECT_EQ(pages[0].minBytes, "abc");
  EXPECT_EQ(pages[0].maxBytes, "f");
  EXPECT_EQ(pages[0].encoding, format::Encoding::PLAIN);
  EXPECT_EQ(hex(decode(pages[1]).body), "01 00 00 00 67");
}

// With a threshold of zero or below, the limit is already reached before anything is measured. A
// page must still take a value, or cutting would never advance.
TEST(PageCutterTest, EveryPageTakesAValueWhateverTheThreshold) {
  PageScratch scratch;
  for (const std::int64_t threshold : {std::int64_t{0}, std::int64_t{-5}}) {
    std::vector<PageRecord> pages;
    cutPlainPages(kId, ids(0, 3), threshold, kSnappy, scratch, testPageStore(), pages);
    EXPECT_EQ(pages.size(), 3U);
    // Emptied before each further call so that the count checked belongs to that call alone. The
    // scratch space, by contrast, is passed on between both cutters and both thresholds.
    pages.clear();
    DictionaryRecord dictionary;
    cutDictionaryPages(dictionary, kSport, repeated("ice hockey", 3), threshold, kBitWidth, kSnappy, scratch,
                       testPageStore(), pages);
    EXPECT_EQ(pages.size(), 3U);
    pages.clear();
    // Empty texts measure nothing, so a run of them stays in one page.
    cutDictionaryPages(dictionary, kSport, texts({"", "", "x", ""}), threshold, kBitWidth, kSnappy, scratch,
                       testPageStore(), pages);
    // The pages are the two empty texts, then "x", then the last empty text. The dictionary still
    // holds the entry from the call before, which has no effect on where pages end.
    ASSERT_EQ(pages.size(), 3U);
    EXPECT_EQ(pages[0].numValues, 2);
  }
}

}  // namespace
}  // namespace samplerows::parquet
