// The writer's four encoding workers under load: hundreds of flushes and
// thousands of pages in dozens of row groups, the file written twenty times
// over, against the same batches encoded one slice after another on a
// single worker thread. The bytes must not depend on how the workers'
// timing falls.
#include <gtest/gtest.h>
#include <snappy.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/file_layout.h"
#include "parquet_writer/row_batch.h"
#include "parquet_writer/row_groups.h"
#include "parquet_writer/schema.h"
#include "parquet_writer/writer.h"
#include "unit/parquet_test_file.h"

namespace samplerows::parquet {
namespace {

using testing_file::ParsedChunk;
using testing_file::ParsedFile;
using testing_file::ParsedPage;
using testing_file::TestRow;

constexpr int kWorkers = 4;
constexpr std::int64_t kAmount = 60000;
// Small pages and row groups: a flush every 160 rows or so of the program's
// row, one or two pages per slice and column, and a row group every eight
// flushes or so.
constexpr std::int64_t kPageSize = 256;
constexpr std::int64_t kRowGroupSize = 16 * 1024;

// ---------------------------------------------------------------------------
// Writing: the writer as the program runs it, and the reference.

std::string writeWithWriter(const std::string& path, const std::vector<TestRow>& rows) {
  FileSink sink;
  if (MaybeError error = FileSink::create(path, sink)) throw std::runtime_error(error->message());
  const auto run = [&]() -> MaybeError {
    std::unique_ptr<Writer<TestRow>> writer;
    if (MaybeError error = Writer<TestRow>::create(sink, TestRow{}, kWorkers, writer)) return error;
    writer->setRowGroupSize(kRowGroupSize);
    writer->setPageSize(kPageSize);
    writer->setCompression(Codec::kSnappy);
    for (const TestRow& row : rows) {
      if (MaybeError error = writer->append(row)) return error;
    }
    return writer->stop();
  };
  MaybeError error = run();
  MaybeError closeError = sink.close();
  if (error || closeError) throw std::runtime_error((error ? error : closeError)->message());
  return testing_file::readFile(path);
}

// A batch that the writer's appends hand to the encoding: its rows and the
// batch estimate at that moment.
struct Flush {
  std::size_t rows = 0;
  std::int64_t estimate = 0;
};

// The batches the writer's append rule cuts from these rows, the stop's
// (possibly empty) last. A record counts 4 for the INT32 id and its texts'
// lengths.
std::vector<Flush> replayAppendRule(const std::vector<TestRow>& rows) {
  RowBatchEstimate estimate;
  estimate.setFlushThreshold(flushThreshold(kWorkers, kPageSize, 3));
  std::vector<Flush> flushes;
  std::int64_t length = 0;
  for (const TestRow& row : rows) {
    if (estimate.sizeCheckDue(length)) {
      estimate.sizeCheck(4 + std::ssize(row.Sport) + std::ssize(row.Food));
    }
    if (estimate.add(length)) {
      flushes.push_back({static_cast<std::size_t>(length + 1), estimate.batch()});
      estimate.flushed();
      length = 0;
    } else {
      ++length;
    }
  }
  flushes.push_back({static_cast<std::size_t>(length), estimate.batch()});
  return flushes;
}

// The rows from `first` on, as a row-group encoder's batch.
struct RowSlice {
  const std::vector<TestRow>* rows;
  std::size_t first;
};

MaybeError convertRowSlice(const void* context, std::size_t begin, std::size_t end,
                           std::vector<ColumnValues>& columns) {
  const auto& slice = *static_cast<const RowSlice*>(context);
  columns.resize(3);
  for (ColumnValues& values : columns) values.clear();
  for (std::size_t i = slice.first + begin; i < slice.first + end; ++i) {
    const TestRow& row = (*slice.rows)[i];
    columns[0].int32s.push_back(static_cast<std::int32_t>(row.ID));
    columns[1].appendText(row.Sport);
    columns[2].appendText(row.Food);
  }
  return std::nullopt;
}

// The file the writer must give, built without parallel encoding: the
// append rule replayed, and each batch's four worker slices handed one
// after another to a row-group encoder with a single worker. The first
// three slices go in as flushes that cannot close the row group; the
// fourth carries the batch's estimate and the stop, so the row group
// closes exactly where the four-worker flush closes it.
std::string writeSlicesInTurn(const std::string& path, const std::vector<TestRow>& rows) {
  const auto check = [](MaybeError error) {
    if (error) throw std::runtime_error(error->message());
  };
  Schema schema;
  check(deriveSchema(TestRow::parquetFields(), schema));
  FileSink sink;
  check(FileSink::create(path, sink));
  FileLayout layout(sink);
  check(layout.writeLeadingMagic());
  std::unique_ptr<RowGroups> groups;
  check(RowGroups::create(schema, layout, 1, groups));
  groups->settings().pageSize = kPageSize;
  groups->settings().codec = format::CompressionCodec::SNAPPY;

  const std::vector<Flush> flushes = replayAppendRule(rows);
  std::size_t first = 0;
  for (std::size_t f = 0; f < flushes.size(); ++f) {
    const bool stop = f + 1 == flushes.size();
    for (int w = 0; w < kWorkers; ++w) {
      const bool last = w + 1 == kWorkers;
      const SliceRange slice = workerSlice(flushes[f].rows, kWorkers, w);
      groups->settings().rowGroupSize = last ? kRowGroupSize : std::numeric_limits<std::int64_t>::max();
      const RowSlice context{&rows, first + slice.begin};
      check(groups->flush(&context, &convertRowSlice, slice.end - slice.begin, last ? flushes[f].estimate : 0,
                          last && stop));
    }
    first += flushes[f].rows;
  }
  check(layout.finish(schema));
  check(sink.close());
  return testing_file::readFile(path);
}

// ---------------------------------------------------------------------------
// Reading the values back.

using TextRuns = std::vector<std::pair<std::string, std::size_t>>;

void appendRun(TextRuns& runs, std::string_view value, std::size_t count) {
  if (!runs.empty() && runs.back().first == value) {
    runs.back().second += count;
  } else {
    runs.emplace_back(value, count);
  }
}

// The values of the three columns, in row order.
struct Values {
  std::vector<std::int32_t> ids;
  TextRuns sports;
  TextRuns foods;
  bool operator==(const Values&) const = default;
};

Values valuesOf(const std::vector<TestRow>& rows) {
  Values values;
  for (const TestRow& row : rows) {
    values.ids.push_back(static_cast<std::int32_t>(row.ID));
    appendRun(values.sports, row.Sport, 1);
    appendRun(values.foods, row.Food, 1);
  }
  return values;
}

// What a file holds, read the way a reader reads it.
struct Contents {
  Values values;
  // Per row group, the "sport" and "food" dictionaries in entry order.
  std::vector<std::array<std::vector<std::string>, 2>> dictionaries;
  // Per row group, the rows; per chunk, its data pages' value counts.
  std::vector<std::int64_t> rowGroupRows;
  std::vector<std::vector<std::int32_t>> pageValues;
};

std::string pageBody(const ParsedPage& page, format::CompressionCodec::type codec) {
  std::string body = page.stored;
  if (codec == format::CompressionCodec::SNAPPY && !snappy::Uncompress(page.stored.data(), page.stored.size(), &body)) {
    throw std::runtime_error("a page does not uncompress");
  }
  if (std::ssize(body) != page.header.uncompressed_page_size) throw std::runtime_error("wrong uncompressed size");
  return body;
}

std::uint64_t readVarint(std::string_view& bytes) {
  std::uint64_t value = 0;
  for (int shift = 0; !bytes.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) return value;
  }
  throw std::runtime_error("a varint runs past the page");
}

// A dictionary chunk's values: its dictionary page, then data pages of RLE
// runs of indexes (a bit width byte first).
void readDictionaryChunk(const ParsedChunk& chunk, format::CompressionCodec::type codec,
                         std::vector<std::string>& dictionary, TextRuns& values) {
  if (chunk.pages.front().header.type != format::PageType::DICTIONARY_PAGE) throw std::runtime_error("no dictionary");
  const std::string entries = pageBody(chunk.pages.front(), codec);
  for (std::string_view rest = entries; !rest.empty();) {
    const std::uint32_t length = testing_file::littleEndian32(rest);
    dictionary.emplace_back(rest.substr(4, length));
    rest.remove_prefix(4 + length);
  }
  if (std::ssize(dictionary) != chunk.pages.front().header.dictionary_page_header.num_values) {
    throw std::runtime_error("dictionary entry count");
  }
  for (const ParsedPage* page : chunk.dataPages()) {
    const std::string body = pageBody(*page, codec);
    std::string_view rest = body;
    if (rest.empty()) throw std::runtime_error("a data page without a bit width");
    const auto indexBytes = static_cast<std::size_t>((static_cast<unsigned char>(rest.front()) + 7) / 8);
    rest.remove_prefix(1);
    std::size_t count = 0;
    while (!rest.empty()) {
      const std::uint64_t header = readVarint(rest);
      if ((header & 1U) != 0) throw std::runtime_error("a bit-packed run");
      std::uint32_t index = 0;
      for (std::size_t i = 0; i < indexBytes; ++i) {
        index |= std::uint32_t{static_cast<unsigned char>(rest.at(i))} << (8 * i);
      }
      rest.remove_prefix(indexBytes);
      appendRun(values, dictionary.at(index), header >> 1);
      count += header >> 1;
    }
    if (count != static_cast<std::size_t>(page->header.data_page_header.num_values)) {
      throw std::runtime_error("page value count");
    }
  }
}

Contents readContents(const std::string& bytes) {
  const ParsedFile file = testing_file::parseFile(bytes);
  Contents contents;
  for (std::size_t g = 0; g < file.chunks.size(); ++g) {
    const format::RowGroup& rowGroup = file.footer.row_groups[g];
    contents.rowGroupRows.push_back(rowGroup.num_rows);
    auto& dictionaries = contents.dictionaries.emplace_back();
    for (std::size_t k = 0; k < file.chunks[g].size(); ++k) {
      const ParsedChunk& chunk = file.chunks[g][k];
      const format::CompressionCodec::type codec = rowGroup.columns[k].meta_data.codec;
      std::vector<std::int32_t>& counts = contents.pageValues.emplace_back();
      for (const ParsedPage* page : chunk.dataPages()) counts.push_back(page->header.data_page_header.num_values);
      if (k == 0) {
        for (const ParsedPage* page : chunk.dataPages()) {
          const std::string body = pageBody(*page, codec);
          for (std::size_t at = 0; at + 4 <= body.size(); at += 4) {
            contents.values.ids.push_back(static_cast<std::int32_t>(testing_file::littleEndian32(body.substr(at, 4))));
          }
        }
      } else {
        readDictionaryChunk(chunk, codec, dictionaries.at(k - 1),
                            k == 1 ? contents.values.sports : contents.values.foods);
      }
    }
  }
  return contents;
}

// ---------------------------------------------------------------------------
// The rows.

// One value index per row: runs of pseudo-random lengths, mostly 1 to 3 and
// now and then a few hundred to a few thousand, of pseudo-randomly drawn values.
std::vector<std::size_t> valueRuns(std::size_t valueCount, std::uint32_t seed) {
  std::minstd_rand random(seed);
  std::vector<std::size_t> picks;
  picks.reserve(static_cast<std::size_t>(kAmount));
  while (std::ssize(picks) < kAmount) {
    const std::uint32_t draw = static_cast<std::uint32_t>(random());
    const std::size_t length = draw % 8 == 0 ? 200 + draw % 3000 : 1 + draw % 3;
    const std::size_t value = static_cast<std::uint32_t>(random()) % valueCount;
    picks.insert(picks.end(), std::min<std::size_t>(length, static_cast<std::size_t>(kAmount) - picks.size()), value);
  }
  return picks;
}

// Rows 0 to kAmount - 1 whose sports and foods are drawn by valueRuns with
// the given seeds.
std::vector<TestRow> drawnRows(const std::vector<std::string>& sports, std::uint32_t sportSeed,
                               const std::vector<std::string>& foods, std::uint32_t foodSeed) {
  const std::vector<std::size_t> sportPicks = valueRuns(sports.size(), sportSeed);
  const std::vector<std::size_t> foodPicks = valueRuns(foods.size(), foodSeed);
  std::vector<TestRow> rows;
  for (std::int64_t n = 0; n < kAmount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    rows.push_back({n, sports[sportPicks[i]], foods[foodPicks[i]]});
  }
  return rows;
}

std::vector<TestRow> programRows() {
  std::vector<TestRow> rows;
  for (std::int64_t n = 0; n < kAmount; ++n) rows.push_back(testing_file::sampleRow(n));
  return rows;
}

// Values of the lengths of the program's row, so the batches are the
// program's too, whatever the values.
const std::vector<std::string> kEvenSports{"ice hockey", "basketball", "volleyball", "gymnastics", "kickboxing"};
const std::vector<std::string> kEvenFoods{"pizza", "pasta", "sushi", "tacos", "curry", "ramen"};

// Varied values in long and short runs, but every worker slice opens with
// one row of each value in the same order, the rest of the slice drawn from
// the same values. A slice's values new to the row group's dictionary are
// therefore, in first-seen order, a prefix of that order, whichever slice
// takes the dictionary lock first: the dictionary, and with it every byte,
// cannot depend on the lock order.
std::vector<TestRow> sameFirstSeenOrderRows() {
  std::vector<TestRow> rows = drawnRows(kEvenSports, 1, kEvenFoods, 2);
  std::size_t first = 0;
  for (const Flush& flush : replayAppendRule(rows)) {
    for (int w = 0; w < kWorkers; ++w) {
      const SliceRange slice = workerSlice(flush.rows, kWorkers, w);
      const std::size_t opening = std::max(kEvenSports.size(), kEvenFoods.size());
      for (std::size_t p = 0; p < std::min(opening, slice.end - slice.begin); ++p) {
        TestRow& row = rows[first + slice.begin + p];
        if (p < kEvenSports.size()) row.Sport = kEvenSports[p];
        if (p < kEvenFoods.size()) row.Food = kEvenFoods[p];
      }
    }
    first += flush.rows;
  }
  return rows;
}

// Values of differing lengths first seen in different slices of one flush:
// the order of the dictionary entries follows the order in which the
// workers take the dictionary lock, and may change from run to run.
std::vector<TestRow> lockOrderRows() {
  const std::vector<std::string> sports{"curling", "ice hockey", "table tennis", "judo",
                                        "x",       "water polo", "speed skating"};
  const std::vector<std::string> foods{"pizza", "soup", "bread & butter", "rice", "dumplings"};
  return drawnRows(sports, 3, foods, 4);
}

// ---------------------------------------------------------------------------

// Each row group's dictionaries with their entries sorted: what must not
// depend on the lock order.
std::vector<std::vector<std::string>> sortedDictionaries(const Contents& contents) {
  std::vector<std::vector<std::string>> sorted;
  for (const auto& rowGroup : contents.dictionaries) {
    for (const std::vector<std::string>& dictionary : rowGroup) {
      sorted.push_back(dictionary);
      std::sort(sorted.back().begin(), sorted.back().end());
    }
  }
  return sorted;
}

struct StressCase {
  std::string name;
  std::function<std::vector<TestRow>()> rows;
  // The "sport" and "food" dictionaries of every row group, in entry order,
  // when the data alone fixes that order.
  std::optional<std::array<std::vector<std::string>, 2>> dictionaries;
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

class WriterStressTest : public ::testing::TestWithParam<StressCase> {
 protected:
  testing_file::TempDir dir_{"writer-stress-test"};
};

constexpr int kRuns = 20;

TEST_P(WriterStressTest, FourWorkersWriteWhatOneWorkerWritesSliceBySlice) {
  const StressCase& c = GetParam();
  const std::vector<TestRow> rows = c.rows();
  const std::string reference = writeSlicesInTurn(dir_.file("reference.parquet"), rows);
  const Values values = valuesOf(rows);
  const Contents expected = readContents(reference);
  ASSERT_TRUE(expected.values == values) << "the reference does not read back to the rows";
  // Enough of everything to give the workers' timing room to show.
  ASSERT_GT(replayAppendRule(rows).size(), 300U);
  ASSERT_GT(expected.rowGroupRows.size(), 30U);
  if (c.dictionaries) {
    for (std::size_t g = 0; g < expected.dictionaries.size(); ++g) {
      ASSERT_EQ(expected.dictionaries[g], *c.dictionaries) << "row group " << g;
    }
  }
  const std::vector<std::vector<std::string>> dictionaries = sortedDictionaries(expected);

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string written = writeWithWriter(dir_.file("written.parquet"), rows);
    if (c.dictionaries) {
      ASSERT_EQ(written.size(), reference.size());
      ASSERT_TRUE(written == reference) << "the bytes differ from the reference's";
      continue;
    }
    // Only the order of dictionary entries, and so the index values and
    // the compressed sizes, may differ: everything read back must not.
    const Contents contents = readContents(written);
    ASSERT_TRUE(contents.values == values) << "the file does not read back to the rows";
    ASSERT_EQ(contents.rowGroupRows, expected.rowGroupRows);
    ASSERT_EQ(contents.pageValues, expected.pageValues);
    ASSERT_EQ(sortedDictionaries(contents), dictionaries);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriterStressTest,
    ::testing::Values(StressCase{"ProgramRows", programRows, {{{{"ice hockey"}, {"pizza"}}}}},
                      StressCase{"SameFirstSeenOrder", sameFirstSeenOrderRows, {{kEvenSports, kEvenFoods}}},
                      StressCase{"LockOrder", lockOrderRows, std::nullopt}),
    [](const ::testing::TestParamInfo<StressCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace samplerows::parquet
