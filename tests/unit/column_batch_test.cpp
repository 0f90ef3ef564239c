/*
 * Checks that rows appended to a ColumnBatch come back column by column for a chosen slice of
 * rows. Values go in one column at a time and finishRow ends the row; convert(begin, end, columns)
 * then fills one ColumnValues per column, with end exclusive. Integers arrive as a plain vector
 * and texts as runs of equal values, which a helper expands for comparison. Clearing and refilling
 * a batch and the INT32 limits are covered too.
 */
#include "parquet_writer/column_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace samplerows::parquet {
namespace {

struct Sample {
  // Wider than the INT32 column, so that a test can append a number that does not fit.
  std::int64_t number;
  std::string sport;
  std::string food;
};

// The column numbers 0, 1 and 2 follow the order given to setColumns, and each row gets one value
// per column before finishRow.
ColumnBatch sampleBatch(const std::vector<Sample>& records) {
  ColumnBatch batch;
  batch.setColumns({ColumnBatch::Kind::kInt32, ColumnBatch::Kind::kText, ColumnBatch::Kind::kText},
                   {"id", "sport", "food"});
  for (const Sample& record : records) {
    batch.appendInteger(0, record.number);
    batch.appendText(1, record.sport);
    batch.appendText(2, record.food);
    batch.finishRow();
  }
  return batch;
}

// Undoes the run encoding: a run of "pizza" with count 3 becomes three strings. It also checks
// that the counts add up to textCount.
std::vector<std::string> texts(const ColumnValues& values) {
  std::vector<std::string> result;
  for (const ColumnValues::TextRun& run : values.textRuns)
    result.insert(result.end(), run.count, std::string(run.value));
  EXPECT_EQ(result.size(), values.textCount);
  return result;
}

TEST(ColumnBatchTest, SlicesGiveEveryValueInRowOrder) {
  // Sports form runs of 2, 2 and 1, foods runs of 3 and 2, so the runs of the two columns end at
  // different rows. The numbers include both INT32 limits, and the empty string must survive as a
  // value.
  const std::vector<Sample> records{{0, "ice hockey", "pizza"},
                                    {1, "ice hockey", "pizza"},
                                    {-2147483648, "curling", "pizza"},
                                    {2147483647, "curling", ""},
                                    {5, "ice hockey", ""}};
  const ColumnBatch batch = sampleBatch(records);
  ASSERT_EQ(batch.size(), 5U);
  // Shared by all 15 slices, so a conversion that left values from the previous slice behind would
  // show.
  std::vector<ColumnValues> columns;
  // Every slice, including those that start or end inside a run of equal texts.
  for (std::size_t begin = 0; begin < records.size(); ++begin) {
    for (std::size_t end = begin + 1; end <= records.size(); ++end) {
      SCOPED_TRACE(std::to_string(begin) + ".." + std::to_string(end));
      ASSERT_EQ(batch.convert(begin, end, columns), std::nullopt);
      ASSERT_EQ(columns.size(), 3U);
      std::vector<std::int32_t> ids;
      std::vector<std::string> sports, foods;
      for (std::size_t r = begin; r < end; ++r) {
        ids.push_back(static_cast<std::int32_t>(records[r].number));
        sports.push_back(records[r].sport);
        foods.push_back(records[r].food);
      }
      EXPECT_EQ(columns[0].int32s, ids);
      EXPECT_TRUE(columns[0].textRuns.empty());
      EXPECT_EQ(texts(columns[1]), sports);
      EXPECT_EQ(texts(columns[2]), foods);
    }
  }
}

TEST(ColumnBatchTest, ClearStartsAFreshBatchAndStorageIsReused) {
  ColumnBatch batch = sampleBatch({{1, "a", "b"}, {2, "a", "b"}});
  std::vector<ColumnValues> columns;
  ASSERT_EQ(batch.convert(0, 2, columns), std::nullopt);
  // Remembered to check that converting a smaller slice into the same vector keeps its allocation.
  const std::int32_t* idStorage = columns[0].int32s.data();
  batch.clear();
  EXPECT_EQ(batch.size(), 0U);
  batch.appendInteger(0, 7);
  batch.appendText(1, "c");
  // The same text as before clear, in a batch that must no longer hold the old run.
  batch.appendText(2, "b");
  batch.finishRow();
  ASSERT_EQ(batch.convert(0, 1, columns), std::nullopt);
  EXPECT_EQ(columns[0].int32s, std::vector<std::int32_t>{7});
  EXPECT_EQ(columns[0].int32s.data(), idStorage);
  EXPECT_EQ(texts(columns[1]), std::vector<std::string>{"c"});
  EXPECT_EQ(texts(columns[2]), std::vector<std::string>{"b"});
}

TEST(ColumnBatchTest, RefusesIntegersOutsideInt32) {
  // One above the maximum, one below the minimum, and 2^32, which would turn into a
  // harmless-looking 0 if cut to 32 bits.
  for (const std::int64_t number : {std::int64_t{2147483648}, std::int64_t{-2147483649}, std::int64_t{4294967296}}) {
    const ColumnBatch batch = sampleBatch({{5, "x", "y"}, {number, "x", "y"}});
    std::vector<ColumnValues> columns;
    // The slice 0..1 leaves out the bad row and must succeed; an unfit number fails only a
    // conversion that covers it.
    EXPECT_EQ(batch.convert(0, 1, columns), std::nullopt);
    const MaybeError error = batch.convert(0, 2, columns);
    ASSERT_TRUE(error.has_value()) << number;
    EXPECT_EQ(error->message(), "value " + std::to_string(number) + " of column \"id\" does not fit INT32");
  }
}

}  // namespace
}  // namespace samplerows::parquet
