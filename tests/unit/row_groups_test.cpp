/*
 * Tests how RowGroups turns batches of rows into buffered pages and when it writes them out. A
 * flush cuts the batch into one slice per worker, has convertTestBatch fill the column values of a
 * slice, and appends the resulting pages to the open row group. That group goes to the file
 * through FileLayout when a size threshold is reached or the flush asks to stop. The fixture
 * writes to a real temporary file, so the tests can compare the buffered state, the footer and the
 * bytes on disk.
 */
#include "parquet_writer/row_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "parquet_writer/file_layout.h"
#include "parquet_writer/schema.h"
#include "unit/hex.h"
#include "unit/parquet_test_file.h"

namespace samplerows::parquet {
namespace {

using testing_file::sampleRow;
using testing_file::TestRow;

// The slice length is the row count divided by the workers, rounded up, so the last slices run
// short or empty: 5462 rows give (5462 + 3) / 4 = 1366, three times that is 4098, and 1364 remain
// for the fourth.
TEST(WorkerSliceTest, SlicesOfCeilingLengthInWorkerOrder) {
  struct Case {
    std::size_t rows;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases{
      {1, {1, 0, 0, 0}},
      {2, {1, 1, 0, 0}},
      {3, {1, 1, 1, 0}},
      {5, {2, 2, 1, 0}},
      {170, {43, 43, 43, 41}},
      {1000, {250, 250, 250, 250}},
      {4916, {1229, 1229, 1229, 1229}},
      {5462, {1366, 1366, 1366, 1364}},
      {9830, {2458, 2458, 2458, 2456}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    std::size_t next = 0;
    for (int w = 0; w < 4; ++w) {
      const SliceRange slice = workerSlice(c.rows, 4, w);
      // Contiguous: each slice starts where the one before ended.
      EXPECT_EQ(slice.begin, next);
      EXPECT_EQ(slice.end - slice.begin, c.lengths[static_cast<std::size_t>(w)]);
      next = slice.end;
    }
    // Together with the contiguity check, this shows that no row is lost or taken twice.
    EXPECT_EQ(next, c.rows);
  }
}

// How the converter of a test batch treats the slice of one worker.
enum class Outcome { kConvert, kReturnError, kThrowStd, kThrowError, kThrowOther };

struct TestBatch {
  std::vector<TestRow> rows;
  // Indexed by worker number, so it needs an entry for each of the four workers the tests use.
  std::vector<Outcome> outcomes = std::vector<Outcome>(4, Outcome::kConvert);
};

// The conversion callback handed to flush. The context must point to a TestBatch, and begin and
// end select the rows of one slice; the planned outcome is acted on before any column is touched.
MaybeError convertTestBatch(const void* context, std::size_t begin, std::size_t end,
                            std::vector<ColumnValues>& columns) {
  const auto& batch = *static_cast<const TestBatch*>(context);
  // Repeats the rounding of workerSlice for four workers to find the worker from where its slice
  // begins: with 8 rows the length is 2, and begin 6 gives worker 3. The batch must have rows, or
  // the division is by zero.
  const std::size_t sliceLength = (batch.rows.size() + 3) / 4;
  const std::size_t worker = begin / sliceLength;
  const std::string name = "worker " + std::to_string(worker);
  switch (batch.outcomes[worker]) {
    case Outcome::kConvert:
      break;
    case Outcome::kReturnError:
      return Error(name + " returned");
    case Outcome::kThrowStd:
      throw std::runtime_error(name + " threw");
    case Outcome::kThrowError:
      throw Error(name + " threw an error");
    case Outcome::kThrowOther:
      // An int is neither a standard exception nor an Error, so it carries no message; the flush
      // is expected to report "unknown error".
      throw 7;
  }
  columns.resize(3);
  // resize keeps the values of columns that already exist, so without clearing, a reused vector
  // would carry old rows into the new pages.
  for (ColumnValues& values : columns) values.clear();
  for (std::size_t i = begin; i < end; ++i) {
    columns[0].int32s.push_back(static_cast<std::int32_t>(batch.rows[i].ID));
    columns[1].appendText(batch.rows[i].Sport);
    columns[2].appendText(batch.rows[i].Food);
  }
  return std::nullopt;
}

// IDs count up from first while both texts stay the same, so the id pages can be told apart and
// each text column has a single distinct value.
TestBatch sampleBatch(std::int64_t first, std::size_t rows) {
  TestBatch batch;
  for (std::size_t i = 0; i < rows; ++i) batch.rows.push_back(sampleRow(first + static_cast<std::int64_t>(i)));
  return batch;
}

std::vector<std::int32_t> numValues(const std::vector<PageRecord>& pages) {
  std::vector<std::int32_t> counts;
  for (const PageRecord& page : pages) counts.push_back(page.numValues);
  return counts;
}

using testing_hex::littleEndian;

// A MaybeError tests true when it holds an error, so ASSERT_FALSE around a call asserts success.
class RowGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(deriveSchema(TestRow::parquetFields(), schema_));
    ASSERT_FALSE(FileSink::create(path_, sink_));
    // The magic is the 4 bytes that the file size checks below count as already written.
    ASSERT_FALSE(layout_.writeLeadingMagic());
    ASSERT_FALSE(RowGroups::create(schema_, layout_, 4, groups_));
  }
  void TearDown() override { EXPECT_FALSE(sink_.close()); }

  MaybeError flush(const TestBatch& batch, std::int64_t batchEstimate, bool stop) {
    return groups_->flush(&batch, &convertTestBatch, batch.rows.size(), batchEstimate, stop);
  }
  std::int64_t fileSize() const { return std::ssize(testing_file::readFile(path_)); }

  // Members are built in this order: path_ needs dir_, and layout_ needs sink_. Destruction runs
  // the other way, so the directory is removed last.
  testing_file::TempDir dir_{"row-groups-test"};
  std::string path_ = dir_.file("out.parquet");
  Schema schema_;
  FileSink sink_;
  FileLayout layout_{sink_};
  std::unique_ptr<RowGroups> groups_;
};

TEST_F(RowGroupsTest, AFlushMergesTheSlicesPagesInWorkerOrder) {
  ASSERT_FALSE(flush(sampleBatch(0, 10), 0, false));
  const std::vector<ChunkPages>& open = groups_->openRowGroup();
  ASSERT_EQ(open.size(), 3U);
  std::int64_t pageBytes = 0;
  for (const ChunkPages& chunk : open) {
    // Slices of 3, 3, 3 and 1 rows, one page each, in worker order.
    EXPECT_EQ(numValues(chunk.dataPages), (std::vector<std::int32_t>{3, 3, 3, 1}));
    EXPECT_FALSE(chunk.dictionaryPage);
    for (const PageRecord& page : chunk.dataPages) pageBytes += std::ssize(page.bytes);
  }
  const std::vector<PageRecord>& ids = open[0].dataPages;
  const std::vector<std::int32_t> firstIds{0, 3, 6, 9};
  // IDs run from 0, so the smallest value in a page is the first row of its slice, which shows the
  // order of the workers.
  for (std::size_t p = 0; p < ids.size(); ++p) EXPECT_EQ(ids[p].minBytes, littleEndian(firstIds[p]));
  EXPECT_EQ(groups_->bufferedPageBytes(), pageBytes);
  EXPECT_EQ(groups_->rowGroupRows(), 10);
  // Nothing is written before the row group closes.
  EXPECT_EQ(fileSize(), 4);
  // The footer counts rows at the flush, before the row group reaches the file.
  EXPECT_EQ(layout_.footer().num_rows, 10);
}

// With four workers, 1 row gives slices of 1, 0, 0, 0 and 2 rows give 1, 1, 0, 0. Three pages of
// one row must result, not eight with empty ones among them.
TEST_F(RowGroupsTest, EmptySlicesAddNoPages) {
  ASSERT_FALSE(flush(sampleBatch(0, 1), 0, false));
  ASSERT_FALSE(flush(sampleBatch(1, 2), 0, false));
  for (const ChunkPages& chunk : groups_->openRowGroup()) {
    EXPECT_EQ(numValues(chunk.dataPages), (std::vector<std::int32_t>{1, 1, 1}));
  }
  EXPECT_EQ(groups_->rowGroupRows(), 3);
}

TEST_F(RowGroupsTest, TheRowGroupClosesWhenPageBytesPlusTheBatchEstimateReachTheThreshold) {
  // The pages of 8 sample rows are the same every time.
  ASSERT_FALSE(flush(sampleBatch(0, 8), 0, false));
  // Measured instead of written as a constant, so the thresholds below follow the actual encoded
  // size.
  const std::int64_t pageBytes = groups_->bufferedPageBytes();
  ASSERT_GT(pageBytes, 0);

  struct Case {
    std::int64_t threshold;
    bool closes;
  };
  const std::int64_t estimate = 1000;
  // The comparison includes equality: one byte above the sum keeps the group open, the exact sum
  // closes it.
  for (const Case& c : {Case{pageBytes + estimate + 1, false}, Case{pageBytes + estimate, true}}) {
    SCOPED_TRACE(c.threshold);
    std::unique_ptr<RowGroups> groups;
    ASSERT_FALSE(RowGroups::create(schema_, layout_, 4, groups));
    groups->settings().rowGroupSize = c.threshold;
    const TestBatch batch = sampleBatch(0, 8);
    // The cases share layout_, so a group closed by one stays in the footer and only the growth
    // counts.
    const std::size_t rowGroupsBefore = layout_.footer().row_groups.size();
    ASSERT_FALSE(groups->flush(&batch, &convertTestBatch, batch.rows.size(), estimate, false));
    EXPECT_EQ(layout_.footer().row_groups.size(), rowGroupsBefore + (c.closes ? 1 : 0));
    EXPECT_EQ(groups->bufferedPageBytes(), c.closes ? 0 : pageBytes);
    EXPECT_EQ(groups->rowGroupRows(), c.closes ? 0 : 8);
  }
}

TEST_F(RowGroupsTest, ThePageListsAreSizedAtTheFirstFlushForTheWholeRowGroup) {
  // Room for about twenty flushes of these pages before the row group closes.
  ASSERT_FALSE(flush(sampleBatch(0, 40), 0, false));
  const std::int64_t pageBytes = groups_->bufferedPageBytes();
  std::unique_ptr<RowGroups> groups;
  ASSERT_FALSE(RowGroups::create(schema_, layout_, 4, groups));
  // Sixteen flushes with a batch estimate of 0 stay below this, so the group does not close during
  // the loop.
  groups->settings().rowGroupSize = 20 * pageBytes;
  std::vector<const PageRecord*> lists;
  for (int f = 0; f < 16; ++f) {
    const TestBatch batch = sampleBatch(40 * f, 40);
    ASSERT_FALSE(groups->flush(&batch, &convertTestBatch, batch.rows.size(), 0, false));
    if (f == 0) {
      // Remembers where each list's storage lies after the first flush; a later reallocation would
      // normally move it.
      for (const ChunkPages& chunk : groups->openRowGroup()) lists.push_back(chunk.dataPages.data());
    }
  }
  ASSERT_EQ(groups->rowGroupRows(), 16 * 40);
  // The lists were filled where they were first placed, in flush order.
  for (std::size_t c = 0; c < lists.size(); ++c) {
    const std::vector<PageRecord>& pages = groups->openRowGroup()[c].dataPages;
    EXPECT_EQ(pages.data(), lists[c]) << "column " << c;
    ASSERT_EQ(pages.size(), 16U * 4U);
    if (c == 0) {
      for (std::size_t p = 0; p < pages.size(); ++p) {
        // Each flush of 40 rows gives four pages of 10, with IDs running on between flushes. Page
        // 5 is the second page of the second flush and starts at 40 + 10 = 50.
        EXPECT_EQ(pages[p].minBytes, littleEndian(static_cast<std::int32_t>(p * 10)));
      }
    }
  }

  // However small the pages against the row-group size, the reserve is bounded.
  std::unique_ptr<RowGroups> huge;
  ASSERT_FALSE(RowGroups::create(schema_, layout_, 4, huge));
  // A reserve in proportion to this threshold would be enormous, so the cap has to take effect.
  huge->settings().rowGroupSize = std::int64_t{1} << 50;
  const TestBatch batch = sampleBatch(0, 40);
  ASSERT_FALSE(huge->flush(&batch, &convertTestBatch, batch.rows.size(), 0, false));
  for (const ChunkPages& chunk : huge->openRowGroup()) {
    EXPECT_LE(chunk.dataPages.capacity(), RowGroups::kMaxReservedPages);
  }
}

TEST_F(RowGroupsTest, ClosingPutsTheDictionaryPagesInFrontAndEmptiesTheOpenRowGroup) {
  ASSERT_FALSE(flush(sampleBatch(0, 5), 0, false));
  const std::int64_t dataBytes = groups_->bufferedPageBytes();
  // An empty batch adds no pages; stop alone closes the group that the earlier flush filled.
  ASSERT_FALSE(flush(TestBatch{}, 0, true));
  ASSERT_EQ(layout_.footer().row_groups.size(), 1U);
  const format::RowGroup& rowGroup = layout_.footer().row_groups[0];
  EXPECT_EQ(rowGroup.num_rows, 5);
  ASSERT_EQ(rowGroup.columns.size(), 3U);
  // The id column is declared PLAIN and gets no dictionary page, while the two text columns use
  // PLAIN_DICTIONARY.
  EXPECT_FALSE(rowGroup.columns[0].meta_data.__isset.dictionary_page_offset);
  EXPECT_TRUE(rowGroup.columns[1].meta_data.__isset.dictionary_page_offset);
  EXPECT_TRUE(rowGroup.columns[2].meta_data.__isset.dictionary_page_offset);
  // The "sport" and "food" dictionary pages of one entry: 29 and 24 bytes.
  EXPECT_EQ(fileSize(), 4 + dataBytes + 29 + 24);
  EXPECT_EQ(groups_->bufferedPageBytes(), 0);
  EXPECT_EQ(groups_->rowGroupRows(), 0);
  for (const ChunkPages& chunk : groups_->openRowGroup()) {
    EXPECT_TRUE(chunk.dataPages.empty());
    EXPECT_FALSE(chunk.dictionaryPage);
  }
}

// Stopping with nothing buffered must not leave an empty row group in the footer; the file keeps
// just its magic.
TEST_F(RowGroupsTest, AStopWithoutPagesClosesNoRowGroup) {
  ASSERT_FALSE(flush(TestBatch{}, 0, true));
  EXPECT_TRUE(layout_.footer().row_groups.empty());
  EXPECT_EQ(fileSize(), 4);
}

// The error is chosen by worker number, not by its kind or by which worker failed first in time.
// In the fourth case worker 2 throws and worker 3 returns an error, and worker 2 is reported.
TEST_F(RowGroupsTest, TheLowestNumberedFailingWorkerWins) {
  struct Case {
    std::vector<Outcome> outcomes;
    std::string message;
  };
  using enum Outcome;
  const std::vector<Case> cases{
      {{kConvert, kConvert, kReturnError, kConvert}, "worker 2 returned"},
      {{kConvert, kReturnError, kConvert, kThrowStd}, "worker 1 returned"},
      {{kConvert, kConvert, kConvert, kThrowStd}, "worker 3 threw"},
      {{kConvert, kConvert, kThrowError, kReturnError}, "worker 2 threw an error"},
      {{kThrowOther, kReturnError, kReturnError, kReturnError}, "unknown error"},
      {{kReturnError, kThrowStd, kThrowError, kThrowOther}, "worker 0 returned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::unique_ptr<RowGroups> groups;
    ASSERT_FALSE(RowGroups::create(schema_, layout_, 4, groups));
    // Eight rows give every worker two, so each planned outcome is reached.
    TestBatch batch = sampleBatch(0, 8);
    batch.outcomes = c.outcomes;
    // stop is true here to show that a failed conversion also keeps the closing step from running.
    const MaybeError error = groups->flush(&batch, &convertTestBatch, batch.rows.size(), 0, true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    // Nothing is written after a failed encoding, not even at stop.
    EXPECT_TRUE(layout_.footer().row_groups.empty());
    EXPECT_EQ(layout_.footer().num_rows, 0);
    EXPECT_EQ(fileSize(), 4);
  }
}

TEST_F(RowGroupsTest, ARowGroupWriteErrorIsTheFlushError) {
  // Any page reaches a threshold of 1, so this first flush already tries to write its row group.
  groups_->settings().rowGroupSize = 1;
  // Installed after SetUp has written the magic, so call 1 is the first page and call 2, the one
  // that fails, is the second.
  testing_file::WriteHook hook(2);
  const MaybeError error = flush(sampleBatch(0, 4), 0, false);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "write " + path_ + ": no space left on device");
  EXPECT_TRUE(layout_.footer().row_groups.empty());
  // The first page ("id") went out; the second did not.
  EXPECT_EQ(hook.sizes().size(), 2U);
  // The failed group keeps its pages in memory, so the size of the one page that was written can
  // still be read from it.
  EXPECT_EQ(fileSize(), 4 + std::ssize(groups_->openRowGroup()[0].dataPages[0].bytes));
}

}  // namespace
}  // namespace samplerows::parquet
