/*
 * Checks the bytes and offsets of Parquet files built by FileLayout, and the column metadata that
 * assembleChunk derives from pages. The fixture derives a three-column schema, opens a sink and
 * writes the leading magic; tests then cut pages, pass them as row groups to the layout, finish
 * the file and parse it back from disk. Expected bytes are spelled out in hex, so a change in
 * serialisation shows even if a reader would accept it. Other tests use invented pages to check
 * sums and ordering, and failing writes to check where the file stops.
 */
#include "parquet_writer/file_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parquet_writer/compact_serializer.h"
#include "parquet_writer/pages.h"
#include "parquet_writer/schema.h"
#include "unit/hex.h"
#include "unit/parquet_test_file.h"

namespace samplerows::parquet {
namespace {

using testing_file::ParsedFile;
using testing_file::TestRow;
using testing_hex::fromHex;
using testing_hex::hex;

constexpr auto kSnappy = format::CompressionCodec::SNAPPY;
// These index both schema_.columns and the chunks of a row group, so they must follow the order of
// TestRow's fields.
constexpr std::size_t kId = 0;
constexpr std::size_t kSport = 1;
constexpr std::size_t kFood = 2;

std::string text(std::string_view s) { return hex(s); }

using testing_hex::littleEndian;

class FileLayoutTest : public ::testing::Test {
 protected:
  // The calls return an optional error, so false means success. The order matters: the sink must
  // be open before the layout writes the magic through it.
  void SetUp() override {
    ASSERT_FALSE(deriveSchema(TestRow::parquetFields(), schema_));
    ASSERT_FALSE(FileSink::create(path_, sink_));
    ASSERT_FALSE(layout_.writeLeadingMagic());
  }
  void TearDown() override { EXPECT_FALSE(sink_.close()); }

  // One chunk's pages as the writer cuts them, from rows first .. first + count - 1.
  ChunkPages pagesFor(std::size_t column, std::int64_t first, std::size_t count, std::int64_t pageSize = 8192) {
    ChunkPages chunk;
    ColumnValues values;
    for (std::size_t i = 0; i < count; ++i) {
      // Ids count up from first, so a later row group can carry on where the previous one stopped.
      if (column == kId) values.int32s.push_back(static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)));
      if (column == kSport) values.appendText("ice hockey");
      if (column == kFood) values.appendText("pizza");
    }
    const ColumnDescriptor& descriptor = schema_.columns[column];
    PageScratch scratch;
    if (descriptor.isDictionary()) {
      DictionaryRecord dictionary;
      // Cutting the data pages also fills the dictionary record, so the dictionary page can only
      // be built afterwards, although it comes first in the file.
      cutDictionaryPages(dictionary, descriptor, values, pageSize, 32, kSnappy, scratch, store_, chunk.dataPages);
      chunk.dictionaryPage = buildDictionaryPage(dictionary, pageSize, kSnappy, store_);
    } else {
      cutPlainPages(descriptor, values, pageSize, kSnappy, scratch, store_, chunk.dataPages);
    }
    return chunk;
  }

  // Chunks are listed in schema order: id, sport, food.
  std::vector<ChunkPages> rowGroupOf(std::int64_t first, std::size_t rows) {
    return {pagesFor(kId, first, rows), pagesFor(kSport, first, rows), pagesFor(kFood, first, rows)};
  }

  // The sink is still open while the file is read back through its path; TearDown closes it.
  ParsedFile finishAndParse() {
    EXPECT_FALSE(layout_.finish(schema_));
    return testing_file::parseFile(testing_file::readFile(path_));
  }

  // Declaration order matters here: path_ is built from dir_, and layout_ is bound to sink_, so
  // each must be declared after what it uses.
  testing_file::TempDir dir_{"file-layout-test"};
  std::string path_ = dir_.file("out.parquet");
  Schema schema_;
  FileSink sink_;
  FileLayout layout_{sink_};
  // Holds the bytes of the pages pagesFor cuts.
  PageStore store_;
};

TEST_F(FileLayoutTest, TheZeroRowFileIsMagicFooterLengthMagic) {
  const ParsedFile file = finishAndParse();
  const std::string createdBy = "samplerows version 0.1.0";
  // Thrift compact encoding: a field's first byte holds the step from the previous field number in
  // its high half and the type in its low half, and integers are zigzag coded. So "15 02" is field
  // 1, an i32 of value 1, and "19 4C" is field 2, a list of four structs. In "28 18" the step is 2
  // and 0x18 is the string length, 24.
  const std::string footer = fromHex(
      // version 1; schema: four elements
      "15 02 19 4C"
      // root: repetition REQUIRED, name "schema", num_children 3
      "35 00 18 06" +
      text("schema") +
      "15 06 00"
      // id: INT32, type_length 0, REQUIRED, "id", scale, precision, field_id 0
      "15 02 15 00 15 00 18 02" +
      text("id") +
      "35 00 15 00 15 00 00"
      // sport and food: BYTE_ARRAY, ..., converted UTF8, ..., logicalType STRING
      "15 0C 15 00 15 00 18 05" +
      text("sport") +
      "25 00 15 00 15 00 15 00 1C 1C 00 00 00"
      "15 0C 15 00 15 00 18 04" +
      text("food") +
      "25 00 15 00 15 00 15 00 1C 1C 00 00 00"
      // num_rows 0, no row groups, created_by, stop
      "16 00 19 0C 28 18" +
      text(createdBy) + "00");
  EXPECT_EQ(hex(file.bytes), hex("PAR1" + footer + littleEndian(static_cast<std::int32_t>(footer.size())) + "PAR1"));
  // The text is written out above and compared here, so changing the constant alone makes the test
  // fail.
  EXPECT_EQ(createdBy, kCreatedBy);
  // After finish the offset still counts just the four bytes of the leading magic, not the footer.
  EXPECT_EQ(layout_.offset(), 4);
}

TEST_F(FileLayoutTest, OneRowGivesThe32ByteSportColumnIndex) {
  ASSERT_FALSE(layout_.writeRowGroup(schema_, rowGroupOf(0, 1), 1, kSnappy));
  const ParsedFile file = finishAndParse();
  const format::ColumnChunk& sport = file.footer.row_groups.at(0).columns.at(1);
  // The 32 bytes add up as 3 for a one-entry null_pages list holding false, 13 for the minimum
  // (list header 2, length 1, text 10), 13 for the maximum, 2 for the boundary order 0 and 1 for
  // the stop byte.
  const std::string expected =
      "19 11 02 19 18 0A " + text("ice hockey") + " 19 18 0A " + text("ice hockey") + " 15 00 00";
  ASSERT_EQ(sport.column_index_length, 32);
  EXPECT_EQ(hex(std::string_view(file.bytes).substr(static_cast<std::size_t>(sport.column_index_offset), 32)),
            expected);
}

TEST_F(FileLayoutTest, EncodingsListsAreFixedPerKindOfChunk) {
  CompactSerializer serializer;
  // Zigzag turns "06 08 00" into 3, 4, 0: RLE, BIT_PACKED, PLAIN. The dictionary chunk's list has
  // two more, "04 10", which are 2 and 8: PLAIN_DICTIONARY and RLE_DICTIONARY. Order counts, since
  // the bytes are compared.
  const format::ColumnChunk plain = assembleChunk(schema_.columns[kId], pagesFor(kId, 0, 10), kSnappy);
  const format::ColumnChunk dictionary = assembleChunk(schema_.columns[kSport], pagesFor(kSport, 0, 10), kSnappy);
  // Each starts with its type (INT32, BYTE_ARRAY), then the encodings field.
  EXPECT_EQ(hex(serializer.serialize(plain.meta_data).substr(0, 7)), "15 02 19 35 06 08 00");
  EXPECT_EQ(hex(serializer.serialize(dictionary.meta_data).substr(0, 9)), "15 0C 19 55 06 08 00 04 10");
}

// Builds a page record with freely chosen sizes and statistics, so sums can be predicted without
// real compression. The sizes need not fit each other.
PageRecord fakePage(std::int32_t numValues, std::string minBytes, std::string maxBytes, std::int32_t headerLength,
                    std::int32_t uncompressed, std::int32_t compressed) {
  PageRecord page;
  // Static because page.bytes is only a view and must stay valid after the return. Header plus
  // compressed size may be at most 65536, or substr would give a shorter view than the sizes
  // claim.
  static const std::string filler(1 << 16, 'x');
  page.bytes = std::string_view(filler).substr(0, static_cast<std::size_t>(headerLength + compressed));
  page.headerLength = headerLength;
  page.uncompressedPageSize = uncompressed;
  page.compressedPageSize = compressed;
  page.numValues = numValues;
  page.encoding = format::Encoding::PLAIN;
  page.minBytes = std::move(minBytes);
  page.maxBytes = std::move(maxBytes);
  // Pages with an odd number of values carry one null, the others none.
  page.nullCount = numValues % 2;
  return page;
}

TEST_F(FileLayoutTest, ChunkAssemblySumsThePagesAndOrdersStatisticsByTheColumnType) {
  struct Case {
    std::size_t column;
    std::vector<std::pair<std::string, std::string>> pageMinMax;
    std::string min;
    std::string max;
  };
  // The bytes of -3 begin with FD, so a bytewise comparison would wrongly make it the maximum. In
  // the text column "\xff" would come out smallest if characters were compared as signed. The
  // extremes sit in different pages, so taking them from the first or last page alone fails.
  const std::vector<Case> cases{
      // Signed order: -3 is the minimum although its bytes are the largest.
      {kId,
       {{littleEndian(5), littleEndian(9)}, {littleEndian(-3), littleEndian(2)}, {littleEndian(7), littleEndian(20)}},
       littleEndian(-3),
       littleEndian(20)},
      // Unsigned bytewise order, a proper prefix first.
      {kSport, {{"b", "c"}, {"ab", "bz"}, {"a", "\xff"}, {"abc", "z"}}, "a", "\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(schema_.columns[c.column].annotation.name);
    ChunkPages pages;
    std::int32_t n = 1;
    for (const auto& [minBytes, maxBytes] : c.pageMinMax) {
      // Page n gets n values and sizes that are multiples of n, so every total is a multiple of 1
      // + 2 + ... and a skipped or repeated page changes it.
      pages.dataPages.push_back(fakePage(n, minBytes, maxBytes, 10 * n, 100 * n, 50 * n));
      ++n;
    }
    if (schema_.columns[c.column].isDictionary()) {
      // The empty minimum would sort before "a", so the expected statistics hold only if the
      // dictionary page is left out of them. Its sizes do count in the totals.
      pages.dictionaryPage = fakePage(0, "", "", 7, 11, 13);
      pages.dictionaryPage->type = format::PageType::DICTIONARY_PAGE;
    }
    const std::int64_t count = static_cast<std::int64_t>(c.pageMinMax.size());
    // For the three id pages this is 6, giving 660 uncompressed bytes (110 per n, header included)
    // and 360 compressed. For the four sport pages it is 10, giving 1100 + 18 and 600 + 20.
    const std::int64_t sumOfN = count * (count + 1) / 2;
    const std::int64_t dictionaryUncompressed = pages.dictionaryPage ? 7 + 11 : 0;
    const std::int64_t dictionaryCompressed = pages.dictionaryPage ? 7 + 13 : 0;

    const format::ColumnMetaData meta = assembleChunk(schema_.columns[c.column], pages, kSnappy).meta_data;
    EXPECT_EQ(meta.type, schema_.columns[c.column].annotation.type);
    EXPECT_EQ(meta.codec, kSnappy);
    EXPECT_EQ(meta.num_values, sumOfN);
    EXPECT_EQ(meta.total_uncompressed_size, 110 * sumOfN + dictionaryUncompressed);
    EXPECT_EQ(meta.total_compressed_size, 60 * sumOfN + dictionaryCompressed);
    ASSERT_TRUE(meta.__isset.statistics);
    // Both pairs of statistics fields, min and max as well as min_value and max_value, must carry
    // the same bytes.
    EXPECT_EQ(hex(meta.statistics.min), hex(c.min));
    EXPECT_EQ(hex(meta.statistics.max), hex(c.max));
    EXPECT_EQ(meta.statistics.min_value, c.min);
    EXPECT_EQ(meta.statistics.max_value, c.max);
    EXPECT_TRUE(meta.statistics.__isset.min_value && meta.statistics.__isset.max_value);
    // Pages 1 and 3 have one null each, so three pages and four pages both give 2.
    EXPECT_EQ(meta.statistics.null_count, (count + 1) / 2);
    EXPECT_FALSE(meta.statistics.__isset.distinct_count);
  }
}

TEST_F(FileLayoutTest, IndexListsOf15PagesOrMoreHaveTheLongListHeader) {
  struct Case {
    std::size_t pages;
    std::string nullPages, minValues, pageLocations;
  };
  // A compact list header keeps the element count in its high half up to 14; from 15 on that half
  // is F and the count follows as its own byte. Hence E1 for 14 booleans but F1 0F for 15, and F1
  // 14 for 20. The low half is the element type: 1 boolean, 8 string, C struct.
  const std::vector<Case> cases{{14, "19 E1", "19 E8", "19 EC"},
                                {15, "19 F1 0F", "19 F8 0F", "19 FC 0F"},
                                {20, "19 F1 14", "19 F8 14", "19 FC 14"}};
  std::int64_t first = 0;
  for (const Case& c : cases) {
    // With a 4-byte page size every "id" page holds 2 values.
    ChunkPages id = pagesFor(kId, first, 2 * c.pages, 4);
    ASSERT_EQ(id.dataPages.size(), c.pages);
    // The row group still needs an entry for each schema column; those of sport and food stay
    // empty, without pages.
    std::vector<ChunkPages> rowGroup(3);
    rowGroup[kId] = std::move(id);
    ASSERT_FALSE(layout_.writeRowGroup(schema_, rowGroup, static_cast<std::int64_t>(2 * c.pages), kSnappy));
    first += static_cast<std::int64_t>(2 * c.pages);
  }
  const ParsedFile file = finishAndParse();
  ASSERT_EQ(file.footer.row_groups.size(), cases.size());
  for (std::size_t g = 0; g < cases.size(); ++g) {
    SCOPED_TRACE(cases[g].pages);
    const format::ColumnChunk& chunk = file.footer.row_groups[g].columns.at(0);
    const std::string_view columnIndex = std::string_view(file.bytes)
                                             .substr(static_cast<std::size_t>(chunk.column_index_offset),
                                                     static_cast<std::size_t>(chunk.column_index_length));
    const std::string_view offsetIndex = std::string_view(file.bytes)
                                             .substr(static_cast<std::size_t>(chunk.offset_index_offset),
                                                     static_cast<std::size_t>(chunk.offset_index_length));
    // In "19 F1 0F" each byte takes three characters except the last, so 8 / 3 + 1 gives 3 bytes;
    // "19 E1" gives 5 / 3 + 1 = 2.
    const std::string nullPages = hex(columnIndex.substr(0, cases[g].nullPages.size() / 3 + 1));
    EXPECT_EQ(nullPages, cases[g].nullPages);
    // After the null_pages entries (one byte each) come the min_values.
    const std::size_t minAt = cases[g].nullPages.size() / 3 + 1 + cases[g].pages;
    EXPECT_EQ(hex(columnIndex.substr(minAt, cases[g].minValues.size() / 3 + 1)), cases[g].minValues);
    EXPECT_EQ(hex(offsetIndex.substr(0, cases[g].pageLocations.size() / 3 + 1)), cases[g].pageLocations);
    EXPECT_EQ(file.chunks[g][0].columnIndex.null_pages.size(), cases[g].pages);
    EXPECT_EQ(file.chunks[g][0].offsetIndex.page_locations.size(), cases[g].pages);
  }
}

TEST_F(FileLayoutTest, AFailedPageWriteStopsTheRowGroupWhereThatPageBegins) {
  // Pages in file order: id, sport's dictionary and data page, food's.
  const std::vector<ChunkPages> rowGroup = rowGroupOf(0, 1);
  // Starts at 4, after the leading magic. Each page then adds its end, which is the start of the
  // next one.
  std::vector<std::int64_t> pageStarts{4};
  for (const ChunkPages& chunk : rowGroup) {
    if (chunk.dictionaryPage) pageStarts.push_back(pageStarts.back() + std::ssize(chunk.dictionaryPage->bytes));
    for (const PageRecord& page : chunk.dataPages) pageStarts.push_back(pageStarts.back() + std::ssize(page.bytes));
  }
  // The last entry is the end of the file's pages, where no page begins. Five starts remain, for
  // one id page and two pages each of sport and food.
  pageStarts.pop_back();
  ASSERT_EQ(pageStarts.size(), 5U);

  for (std::size_t failing = 0; failing < pageStarts.size(); ++failing) {
    SCOPED_TRACE(failing);
    const std::string path = dir_.file("fail-" + std::to_string(failing) + ".parquet");
    FileSink sink;
    ASSERT_FALSE(FileSink::create(path, sink));
    FileLayout layout(sink);
    ASSERT_FALSE(layout.writeLeadingMagic());
    {
      // Created after the magic has been written, so its count begins with the pages: failing 0
      // makes the first page's write fail. The inner block removes the hook before the sink is
      // closed.
      testing_file::WriteHook hook(static_cast<int>(failing) + 1);
      const MaybeError error = layout.writeRowGroup(schema_, rowGroup, 1, kSnappy);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message(), "write " + path + ": no space left on device");
    }
    // The layout's offset and the real file size must agree on the start of the failed page, and
    // the footer must not list the incomplete row group.
    EXPECT_EQ(layout.offset(), pageStarts[failing]);
    EXPECT_TRUE(layout.footer().row_groups.empty());
    EXPECT_EQ(std::ssize(testing_file::readFile(path)), pageStarts[failing]);
    EXPECT_FALSE(sink.close());
  }
}

}  // namespace
}  // namespace samplerows::parquet
