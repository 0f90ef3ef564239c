/*
 * Writes files of sample rows through the writer, parses them back and compares the result with
 * row, page and dictionary counts worked out by hand. Most tests go through writeRows, which
 * creates a sink and a writer, applies the settings, appends and stops; checkLayout then checks
 * the offsets and sizes that the file records against one another. Rows reach the file in batches,
 * each split into one slice per worker and each slice into pages, so the expected page counts
 * follow from the batch sizes and the worker count. The last tests make a write, a conversion or
 * the creation fail, and look at the error text and at the bytes left in the file.
 */
#include "parquet_writer/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "parquet_types.h"
#include "unit/hex.h"
#include "unit/parquet_test_file.h"

namespace samplerows::parquet {
namespace {

using testing_file::ParsedChunk;
using testing_file::ParsedFile;
using testing_file::ParsedPage;
using testing_file::sampleRow;
using testing_file::TestRow;

constexpr std::int64_t kMiB = 1024 * 1024;

// The defaults give four worker slices per batch and a row group large enough to hold all the rows
// of these tests. Tests that need several row groups set rowGroupSize to 1.
struct Options {
  int workers = 4;
  std::int64_t rowGroupSize = 128 * kMiB;
  std::int64_t pageSize = 0;  // 0: the writer's default
  Codec codec = Codec::kSnappy;
  // Maps a row number, counted from 0, to the row to append.
  std::function<TestRow(std::int64_t)> row = sampleRow;
};

// Writes rows 0 .. amount - 1 as the program does: create, settings,
// appends, stop, close. Returns the first error.
MaybeError writeRows(const std::string& path, std::int64_t amount, const Options& options = {}) {
  FileSink sink;
  if (MaybeError error = FileSink::create(path, sink)) return error;
  // Running the writer inside a lambda lets each step return early while the sink is still closed
  // afterwards on every path. The writer is a local of the lambda, so it is destroyed before the
  // sink closes.
  const auto run = [&]() -> MaybeError {
    std::unique_ptr<Writer<TestRow>> writer;
    if (MaybeError error = Writer<TestRow>::create(sink, TestRow{}, options.workers, writer)) return error;
    writer->setRowGroupSize(options.rowGroupSize);
    // Zero skips the setter, so the writer keeps its own default page size.
    if (options.pageSize > 0) writer->setPageSize(options.pageSize);
    writer->setCompression(options.codec);
    TestRow row;
    for (std::int64_t n = 0; n < amount; ++n) {
      row = options.row(n);
      if (MaybeError error = writer->append(row)) return error;
    }
    return writer->stop();
  };
  MaybeError error = run();
  MaybeError closeError = sink.close();
  // An error from the writer wins over one from closing; the close error counts only when all the
  // steps before it went well.
  return error ? error : closeError;
}

using testing_hex::littleEndian;

// Every offset and length of the file against the others.
void checkLayout(const ParsedFile& file) {
  // The expected position of the next part of the file. It starts behind the 4-byte opening magic,
  // moves over the column chunks, then the indexes, and must end at the footer. A file without
  // rows has its footer right at 4.
  std::int64_t next = 4;
  std::int64_t rows = 0;
  for (std::size_t g = 0; g < file.chunks.size(); ++g) {
    const format::RowGroup& rowGroup = file.footer.row_groups[g];
    rows += rowGroup.num_rows;
    std::int64_t byteSize = 0;
    for (std::size_t k = 0; k < file.chunks[g].size(); ++k) {
      SCOPED_TRACE("row group " + std::to_string(g) + " chunk " + std::to_string(k));
      const format::ColumnChunk& column = rowGroup.columns[k];
      const format::ColumnMetaData& meta = column.meta_data;
      const ParsedChunk& chunk = file.chunks[g][k];
      EXPECT_EQ(column.file_offset, next);
      // Continues from the recorded offset instead of the expected one, so a single misplaced
      // chunk is reported once and not again for all the chunks behind it.
      next = column.file_offset + meta.total_compressed_size;
      byteSize += meta.total_uncompressed_size;

      const std::vector<const ParsedPage*> data = chunk.dataPages();
      // A failed ASSERT returns from this function only: the remaining layout checks are skipped,
      // but the calling test goes on.
      ASSERT_FALSE(data.empty());
      // A dictionary page, where there is one, comes first in its chunk, so the data pages start
      // one page length later. Without one, the optional dictionary offset must be unset, not
      // merely zero.
      if (chunk.pages.front().header.type == format::PageType::DICTIONARY_PAGE) {
        EXPECT_EQ(meta.dictionary_page_offset, column.file_offset);
        EXPECT_EQ(meta.data_page_offset, column.file_offset + chunk.pages.front().length());
      } else {
        EXPECT_FALSE(meta.__isset.dictionary_page_offset);
        EXPECT_EQ(meta.data_page_offset, column.file_offset);
      }
      // The uncompressed total counts the page headers too, including that of the dictionary page,
      // not just the page bodies.
      std::int64_t uncompressed = 0;
      for (const ParsedPage& page : chunk.pages) uncompressed += page.headerLength + page.header.uncompressed_page_size;
      EXPECT_EQ(meta.total_uncompressed_size, uncompressed);

      // The offset index lists data pages only, so its size is compared with the data pages and
      // not with all the pages of the chunk.
      const std::vector<format::PageLocation>& locations = chunk.offsetIndex.page_locations;
      ASSERT_EQ(locations.size(), data.size());
      EXPECT_EQ(chunk.columnIndex.null_pages, std::vector<bool>(data.size(), false));
      ASSERT_EQ(chunk.columnIndex.min_values.size(), data.size());
      ASSERT_EQ(chunk.columnIndex.max_values.size(), data.size());
      EXPECT_EQ(chunk.columnIndex.boundary_order, format::BoundaryOrder::UNORDERED);
      EXPECT_FALSE(chunk.columnIndex.__isset.null_counts);
      // Row index within the row group, advanced by each page's value count. That works because a
      // column holds exactly one value per row, which the check of num_values against num_rows
      // confirms.
      std::int64_t firstRow = 0;
      for (std::size_t p = 0; p < data.size(); ++p) {
        const format::Statistics& statistics = data[p]->header.data_page_header.statistics;
        EXPECT_EQ(locations[p].offset, data[p]->offset);
        EXPECT_EQ(locations[p].compressed_page_size, data[p]->length());
        // Data pages must touch: each one ends where the next begins. The last has no successor
        // here; its end is covered by the chunk's total size.
        if (p + 1 < data.size()) {
          EXPECT_EQ(locations[p].offset + locations[p].compressed_page_size, data[p + 1]->offset);
        }
        EXPECT_EQ(locations[p].first_row_index, firstRow);
        EXPECT_EQ(chunk.columnIndex.min_values[p], statistics.min);
        EXPECT_EQ(chunk.columnIndex.max_values[p], statistics.max);
        firstRow += data[p]->header.data_page_header.num_values;
      }
      EXPECT_EQ(firstRow, meta.num_values);
      EXPECT_EQ(meta.num_values, rowGroup.num_rows);
    }
    EXPECT_EQ(rowGroup.total_byte_size, byteSize);
  }
  EXPECT_EQ(rows, file.footer.num_rows);
  // The column indexes, then the offset indexes, then the footer, back to back.
  for (const bool offsetIndexes : {false, true}) {
    // Still counting from the end of the last column chunk: the first pass covers the column
    // indexes of all the row groups, the second their offset indexes.
    for (const format::RowGroup& rowGroup : file.footer.row_groups) {
      for (const format::ColumnChunk& column : rowGroup.columns) {
        const std::int64_t offset = offsetIndexes ? column.offset_index_offset : column.column_index_offset;
        EXPECT_EQ(offset, next);
        next = offset + (offsetIndexes ? column.offset_index_length : column.column_index_length);
      }
    }
  }
  EXPECT_EQ(file.footerOffset, next);
  // The 8 bytes behind the footer are its 4-byte length and the 4-byte closing magic.
  EXPECT_EQ(std::ssize(file.bytes), file.footerOffset + file.footerLength + 8);
}

// The pages that slices of the given lengths give with perPage values to a full page.
std::vector<std::int32_t> pageCuts(const std::vector<std::int32_t>& slices, std::int32_t perPage) {
  // The comparison is strict, so a slice of exactly perPage values gives one full page and no
  // empty one after it. With 2049 to a page, a slice of 2458 gives 2049 and 409. Pages never span
  // two slices, so each slice starts a new page.
  std::vector<std::int32_t> pages;
  for (std::int32_t slice : slices) {
    for (; slice > perPage; slice -= perPage) pages.push_back(perPage);
    pages.push_back(slice);
  }
  return pages;
}

// Joins slice lists. The left operand is taken by value, so the shared batch constants stay
// unchanged.
std::vector<std::int32_t> operator+(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Slices of four workers: the batch size divided by four and rounded up, with the last worker
// taking the rest. 9830 / 4 rounds up to 2458, which leaves 2456. The second batch has 5462 rows
// and the later one 4916, so the batches end at rows 9830, 15292 and 20208.
const std::vector<std::int32_t> kFirstBatch{2458, 2458, 2458, 2456};
const std::vector<std::int32_t> kSecondBatch{1366, 1366, 1366, 1364};
const std::vector<std::int32_t> kLaterBatch{1229, 1229, 1229, 1229};

// Values in a full page: "id" 1 + 8192 / 4, "sport" 8200 / 10, "food" 8195 / 5.
constexpr std::array<std::int32_t, 3> kPerPage{2049, 820, 1639};

// A number of rows and the worker slices it should be cut into. Zero rows have no slices; a short
// batch lists only the workers that get rows, so a single row gives one slice.
struct AmountCase {
  std::int64_t amount;
  std::vector<std::int32_t> slices;  // worker slices of all batches, in order
};

// GoogleTest builds a new fixture for each test, so each has its own directory object and file
// names need to differ only within one test.
class WriterTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Parsing
  // therefore goes on even if the write reported an error.
  ParsedFile written(const std::string& name, std::int64_t amount, const Options& options = {}) {
    EXPECT_FALSE(writeRows(path(name), amount, options));
    return testing_file::parseFile(testing_file::readFile(path(name)));
  }
  testing_file::TempDir dir_{"writer-test"};
};

TEST_F(WriterTest, FilesForTheAmountsOfInterest) {
  // The amounts sit on and just past batch ends. 9831 leaves one row for the final flush, and
  // 10000 leaves 170, cut into 43, 43, 43 and 41.
  const std::vector<AmountCase> cases{
      {0, {}},
      {1, {1}},
      {1000, {250, 250, 250, 250}},
      {9830, kFirstBatch},
      {9831, kFirstBatch + std::vector<std::int32_t>{1}},
      {10000, kFirstBatch + std::vector<std::int32_t>{43, 43, 43, 41}},
      {15292, kFirstBatch + kSecondBatch},
      {20208, kFirstBatch + kSecondBatch + kLaterBatch},
  };
  const std::array<std::string, 3> names{"id", "sport", "food"};
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.amount);
    const ParsedFile file = written("amount-" + std::to_string(c.amount) + ".parquet", c.amount);
    checkLayout(file);
    EXPECT_EQ(file.footer.num_rows, c.amount);
    // Without rows there is no row group at all, not an empty one, so the checks on chunks below
    // do not apply.
    if (c.amount == 0) {
      EXPECT_TRUE(file.footer.row_groups.empty());
      continue;
    }
    // The batches stay far below the default row group size, so they all end up in one row group,
    // however many flushes there were.
    ASSERT_EQ(file.footer.row_groups.size(), 1U);
    EXPECT_EQ(file.footer.row_groups[0].num_rows, c.amount);
    ASSERT_EQ(file.chunks[0].size(), 3U);
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(names[k]);
      const ParsedChunk& chunk = file.chunks[0][k];
      const format::ColumnMetaData& meta = file.footer.row_groups[0].columns[k].meta_data;
      EXPECT_EQ(meta.path_in_schema, std::vector<std::string>{names[k]});
      EXPECT_EQ(meta.codec, format::CompressionCodec::SNAPPY);

      const std::vector<const ParsedPage*> data = chunk.dataPages();
      std::vector<std::int32_t> counts;
      for (const ParsedPage* page : data) counts.push_back(page->header.data_page_header.num_values);
      // Comparing the whole list checks the order of the slices as well as the page sizes: the
      // pages must follow worker order within a batch and batch order within the chunk.
      EXPECT_EQ(counts, pageCuts(c.slices, kPerPage[k]));

      // Only the two string columns have a dictionary. It is shared by all slices and batches of
      // the chunk, so the one repeated string gives a single entry.
      const bool dictionary = k != 0;
      EXPECT_EQ(chunk.pages.size(), data.size() + (dictionary ? 1 : 0));
      if (dictionary) {
        const format::PageHeader& header = chunk.pages.front().header;
        EXPECT_EQ(header.type, format::PageType::DICTIONARY_PAGE);
        EXPECT_EQ(header.dictionary_page_header.num_values, 1);
        EXPECT_EQ(header.dictionary_page_header.encoding, format::Encoding::PLAIN);
      }
      for (const ParsedPage* page : data) {
        EXPECT_EQ(page->header.data_page_header.encoding,
                  dictionary ? format::Encoding::PLAIN_DICTIONARY : format::Encoding::PLAIN);
      }

      const format::Statistics& statistics = meta.statistics;
      // Statistics hold plain encoded bytes: 4 little-endian bytes for "id", the bare text without
      // a length for strings. The sample ids equal the row numbers, so the largest is amount - 1.
      const std::string min = k == 0 ? littleEndian(0) : k == 1 ? "ice hockey" : "pizza";
      const std::string max = k == 0 ? littleEndian(static_cast<std::int32_t>(c.amount - 1)) : min;
      EXPECT_EQ(statistics.min, min);
      EXPECT_EQ(statistics.max, max);
      EXPECT_EQ(statistics.min_value, min);
      EXPECT_EQ(statistics.max_value, max);
      EXPECT_EQ(statistics.null_count, 0);
    }
    // Each "id" page holds the row numbers from its first row on.
    const ParsedChunk& ids = file.chunks[0][0];
    for (std::size_t p = 0; p < ids.offsetIndex.page_locations.size(); ++p) {
      // For 9830 rows, the second page starts at row 2049 and has 409 values, so its ids run from
      // 2049 to 2457.
      const auto first = static_cast<std::int32_t>(ids.offsetIndex.page_locations[p].first_row_index);
      const format::DataPageHeader& header = ids.dataPages()[p]->header.data_page_header;
      EXPECT_EQ(header.statistics.min, littleEndian(first));
      EXPECT_EQ(header.statistics.max, littleEndian(first + header.num_values - 1));
    }
    if (c.amount == 10000) {
      // Of the 10000 rows, each large slice gives 2, 3 and 2 pages for the three columns, and each
      // small slice gives one: 4 * 2 + 4 = 12, 4 * 3 + 4 = 16, and 12 again.
      EXPECT_EQ(file.chunks[0][0].dataPages().size(), 12U);
      EXPECT_EQ(file.chunks[0][1].dataPages().size(), 16U);
      EXPECT_EQ(file.chunks[0][2].dataPages().size(), 12U);
    }
  }
}

TEST_F(WriterTest, TheFooterCarriesTheFileNames) {
  const ParsedFile file = written("names.parquet", 3);
  std::vector<std::string> names;
  // The schema list is flat, with the root element first and the columns after it.
  for (const format::SchemaElement& element : file.footer.schema) names.push_back(element.name);
  EXPECT_EQ(names, (std::vector<std::string>{"schema", "id", "sport", "food"}));
  EXPECT_EQ(file.footer.version, 1);
  EXPECT_EQ(file.footer.created_by, "samplerows version 0.1.0");
}

TEST_F(WriterTest, ASmallRowGroupSizeClosesARowGroupAtEveryFlush) {
  Options options;
  // Any flushed batch exceeds one byte, so each flush ends its row group.
  options.rowGroupSize = 1;
  const ParsedFile file = written("groups.parquet", 20208 + 7, options);
  checkLayout(file);
  std::vector<std::int64_t> rows;
  for (const format::RowGroup& rowGroup : file.footer.row_groups) rows.push_back(rowGroup.num_rows);
  // Three batches flushed by appends, the last 7 rows by stop.
  EXPECT_EQ(rows, (std::vector<std::int64_t>{9830, 5462, 4916, 7}));
  for (std::size_t g = 0; g < file.chunks.size(); ++g) {
    SCOPED_TRACE(g);
    ASSERT_EQ(file.chunks[g].size(), 3U);
    for (const ParsedChunk& chunk : file.chunks[g]) {
      // Row indexes count from the start of the row group, not of the file.
      EXPECT_EQ(chunk.offsetIndex.page_locations.front().first_row_index, 0);
    }
    EXPECT_EQ(file.chunks[g][1].pages.front().header.dictionary_page_header.num_values, 1);
  }
  // Each row group's "id" chunk starts with the row after the previous group's rows.
  std::int64_t first = 0;
  for (std::size_t g = 0; g < file.chunks.size(); ++g) {
    EXPECT_EQ(file.footer.row_groups[g].columns[0].meta_data.statistics.min,
              littleEndian(static_cast<std::int32_t>(first)));
    first += rows[g];
  }
}

// The entries of an uncompressed dictionary page: 4-byte length, bytes.
std::set<std::string> dictionaryEntries(const ParsedPage& page) {
  // A set drops repeated entries, so callers compare the header's count with its size as well to
  // notice a duplicate. The entry "sport-3" takes 4 + 7 = 11 bytes.
  std::set<std::string> entries;
  std::string_view body = page.stored;
  while (body.size() >= 4) {
    const std::uint32_t length = testing_file::littleEndian32(body);
    entries.emplace(body.substr(4, length));
    body.remove_prefix(4 + length);
  }
  return entries;
}

TEST_F(WriterTest, EveryRowGroupStartsWithFreshDictionaries) {
  Options options;
  options.rowGroupSize = 1;
  options.codec = Codec::kUncompressed;
  // The value changes every 3000 rows, whatever the batch size. A row group that ends within such
  // a run shares that value with the next one, which must then list it again in its own
  // dictionary.
  const auto sportOf = [](std::int64_t n) { return "sport-" + std::to_string(n / 3000); };
  options.row = [&](std::int64_t n) { return TestRow{n, sportOf(n), n % 2 == 0 ? "pizza" : "pasta"}; };
  const std::int64_t amount = 25000;
  const ParsedFile file = written("dictionaries.parquet", amount, options);
  checkLayout(file);
  ASSERT_GE(file.chunks.size(), 3U);
  std::int64_t first = 0;
  for (std::size_t g = 0; g < file.chunks.size(); ++g) {
    SCOPED_TRACE(g);
    const std::int64_t rows = file.footer.row_groups[g].num_rows;
    // The expected entries come from the generator and the group's recorded row count, so the test
    // does not depend on where the batches end for these rows.
    std::set<std::string> sports;
    for (std::int64_t n = first; n < first + rows; ++n) sports.insert(sportOf(n));
    const ParsedPage& sportDictionary = file.chunks[g][1].pages.front();
    EXPECT_EQ(file.footer.row_groups[g].columns[1].meta_data.codec, format::CompressionCodec::UNCOMPRESSED);
    EXPECT_EQ(dictionaryEntries(sportDictionary), sports);
    EXPECT_EQ(sportDictionary.header.dictionary_page_header.num_values, std::ssize(sports));
    EXPECT_EQ(dictionaryEntries(file.chunks[g][2].pages.front()), (std::set<std::string>{"pasta", "pizza"}));
    first += rows;
  }
  EXPECT_EQ(first, amount);
}

TEST_F(WriterTest, TheWorkerCountAndPageSizeSettingsReachThePages) {
  Options options;
  options.workers = 3;
  options.pageSize = 16;
  const ParsedFile file = written("settings.parquet", 10, options);
  checkLayout(file);
  std::vector<std::int32_t> counts;
  // Ten rows over three workers round up to 4 per slice, and the last worker gets the remaining 2.
  for (const ParsedPage* page : file.chunks.at(0).at(0).dataPages()) {
    counts.push_back(page->header.data_page_header.num_values);
  }
  // Slices of 4, 4 and 2 rows; a 16-byte "id" page holds 1 + 4 values.
  EXPECT_EQ(counts, (std::vector<std::int32_t>{4, 4, 2}));
}

TEST_F(WriterTest, AFailedWriteLeavesTheFileEndingWhereThatWriteWouldBegin) {
  // Two row groups: one closed by an append's flush, one by stop.
  Options options;
  options.rowGroupSize = 1;
  const std::int64_t amount = 9831;
  std::vector<std::size_t> sizes;
  {
    // The hook records the size of each write while it is in scope. The block ends before the file
    // is read back, and the sizes are kept as the reference for the failing runs.
    testing_file::WriteHook hook;
    ASSERT_FALSE(writeRows(path("good.parquet"), amount, options));
    sizes = hook.sizes();
  }
  const ParsedFile good = testing_file::parseFile(testing_file::readFile(path("good.parquet")));
  ASSERT_EQ(good.chunks.size(), 2U);
  // One write per page, per index, for the footer, its length and each magic.
  std::size_t pages = 0;
  std::size_t chunks = 0;
  for (const auto& rowGroup : good.chunks) {
    for (const ParsedChunk& chunk : rowGroup) pages += chunk.pages.size();
    chunks += rowGroup.size();
  }
  // The first group has 8 + 13 + 9 pages, dictionaries included, and the second 1 + 2 + 2. With 6
  // chunks, that makes 1 + 35 + 12 + 3 = 51 writes.
  ASSERT_EQ(sizes.size(), 1 + pages + 2 * chunks + 3);
  EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), good.bytes.size());

  // Counts from 1, and repeats the same output with a different write failing each time, from the
  // opening magic to the closing one.
  for (std::size_t failing = 1; failing <= sizes.size(); ++failing) {
    SCOPED_TRACE(failing);
    const std::string name = path("fail-" + std::to_string(failing) + ".parquet");
    MaybeError error;
    {
      testing_file::WriteHook hook(static_cast<int>(failing));
      error = writeRows(name, amount, options);
      // The failed write is recorded too, so a count equal to its number shows that nothing was
      // attempted after it.
      EXPECT_EQ(hook.sizes().size(), failing);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "write " + name + ": no space left on device");
    // The sum of the writes before the failing one. For the first write it is 0, and the file must
    // be empty.
    const std::size_t before =
        std::accumulate(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(failing - 1), std::size_t{0});
    const std::string bytes = testing_file::readFile(name);
    EXPECT_EQ(bytes.size(), before);
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(bytes == good.bytes.substr(0, before));
  }
}

TEST_F(WriterTest, AnIdOutsideInt32IsAConversionErrorOfTheLowestFailingWorker) {
  struct Case {
    std::string name;
    std::int64_t amount;
    std::vector<std::pair<std::int64_t, std::int64_t>> ids;  // row, id
    // Counted from 1, so that 0 is free to mean that no append failed.
    std::int64_t failingAppend;                              // 0: the stop fails
    std::string message;
  };
  // The first two ids lie just outside the INT32 range, one on each side. Five rows do not fill a
  // batch, so their error appears only at the stop. In the last case row 3000 is in the second
  // slice and rows 8000 and 9000 in the fourth, so the second worker's value is reported although
  // 9000 is listed first. The error comes from append 9830, which fills the batch, not from the
  // append of the bad row.
  const std::vector<Case> cases{
      {"stop", 5, {{3, 2147483648}}, 0, "value 2147483648 of column \"id\" does not fit INT32"},
      {"below", 5, {{0, -2147483649}}, 0, "value -2147483649 of column \"id\" does not fit INT32"},
      // Slices of the first batch: 0-2457, 2458-4915, 4916-7373, 7374-9829.
      {"append",
       9830,
       {{9000, 3000000000}, {3000, 2200000000}, {8000, 4294967296}},
       9830,
       "value 2200000000 of column \"id\" does not fit INT32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = path(c.name + ".parquet");
    FileSink sink;
    ASSERT_FALSE(FileSink::create(name, sink));
    std::unique_ptr<Writer<TestRow>> writer;
    ASSERT_FALSE(Writer<TestRow>::create(sink, TestRow{}, 4, writer));
    MaybeError error;
    std::int64_t failedAppend = 0;
    for (std::int64_t n = 0; n < c.amount && !error; ++n) {
      TestRow row = sampleRow(n);
      for (const auto& [at, id] : c.ids) {
        if (at == n) row.ID = id;
      }
      error = writer->append(row);
      if (error) failedAppend = n + 1;
    }
    // The stop is called only if no append failed; otherwise it would replace the error under
    // test.
    if (!error) error = writer->stop();
    ASSERT_TRUE(error);
    EXPECT_EQ(failedAppend, c.failingAppend);
    EXPECT_EQ(error->message(), c.message);
    // Only the opening magic is there: no page of the failed batch is written, not even from
    // slices whose values all fit.
    EXPECT_EQ(testing_file::readFile(name), "PAR1");
    EXPECT_FALSE(sink.close());
  }
}

TEST_F(WriterTest, AWorkerCountBelowOneFailsTheCreationBeforeAnyWrite) {
  FileSink sink;
  ASSERT_FALSE(FileSink::create(path("workers.parquet"), sink));
  std::unique_ptr<Writer<TestRow>> writer;
  const MaybeError error = Writer<TestRow>::create(sink, TestRow{}, 0, writer);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "worker count 0 is below 1");
  EXPECT_EQ(writer, nullptr);
  // Creating the sink has already made the file, but it is still empty, without even the opening
  // magic.
  EXPECT_EQ(testing_file::readFile(path("workers.parquet")), "");
  EXPECT_FALSE(sink.close());
}

}  // namespace
}  // namespace samplerows::parquet
