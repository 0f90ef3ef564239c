#include "parquet_writer/row_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace samplerows::parquet {
namespace {

// A record of the program's shape: 4 for the INT32 id, 10 + 5 for the texts.
constexpr std::int64_t kRecordSize = 19;

struct SizeCheck {
  std::int64_t append;  // 1-based position in its batch
  std::int64_t estimateAfter;
  bool operator==(const SizeCheck&) const = default;
};

struct Batch {
  std::int64_t rows;
  std::int64_t rowSizeAtFlush;
  std::int64_t batchEstimateAtFlush;
  std::vector<SizeCheck> checks;
};

// Appends until the rule asks for a flush, as the writer does.
Batch appendUntilFlush(RowBatchEstimate& estimate) {
  Batch batch{};
  for (std::int64_t length = 0;; ++length) {
    if (estimate.sizeCheckDue(length)) {
      estimate.sizeCheck(kRecordSize);
      batch.checks.push_back({length + 1, estimate.rowSize()});
    }
    if (estimate.add(length)) {
      batch.rows = length + 1;
      batch.rowSizeAtFlush = estimate.rowSize();
      batch.batchEstimateAtFlush = estimate.batch();
      estimate.flushed();
      return batch;
    }
  }
}

TEST(RowBatchTest, FlushThresholdIsWorkersTimesPageSizeTimesColumns) {
  EXPECT_EQ(flushThreshold(4, 8192, 3), 98304);
  EXPECT_EQ(flushThreshold(1, 100, 2), 200);
}

TEST(RowBatchTest, BatchesOfTheProgramsRecord) {
  const std::vector<Batch> expected{
      {9830, 18, 98313, {{1, 10}, {9829, 15}, {9830, 18}}},    {5462, 20, 98321, {{5460, 19}, {5461, 20}, {5462, 20}}},
      {4916, 20, 98320, {{4914, 20}, {4915, 20}, {4916, 20}}}, {4916, 20, 98320, {{4914, 20}, {4915, 20}, {4916, 20}}},
      {4916, 20, 98320, {{4914, 20}, {4915, 20}, {4916, 20}}},
  };
  RowBatchEstimate estimate;
  estimate.setFlushThreshold(flushThreshold(4, 8192, 3));
  for (std::size_t b = 0; b < expected.size(); ++b) {
    SCOPED_TRACE("batch " + std::to_string(b + 1));
    const Batch batch = appendUntilFlush(estimate);
    EXPECT_EQ(batch.rows, expected[b].rows);
    EXPECT_EQ(batch.rowSizeAtFlush, expected[b].rowSizeAtFlush);
    EXPECT_EQ(batch.batchEstimateAtFlush, expected[b].batchEstimateAtFlush);
    EXPECT_EQ(batch.checks, expected[b].checks);
    EXPECT_EQ(estimate.batch(), 0);
  }
}

TEST(RowBatchTest, TheEstimateAveragesWithTheMeasuredRecordOnly) {
  RowBatchEstimate estimate;
  estimate.setFlushThreshold(1000);
  ASSERT_TRUE(estimate.sizeCheckDue(0));
  estimate.sizeCheck(100);
  EXPECT_EQ(estimate.rowSize(), 51);
  EXPECT_FALSE(estimate.add(0));
  // The batch grows by the estimate, not by the record's size.
  EXPECT_EQ(estimate.batch(), 51);
  // (1000 - 51 + 50) / 51 = 19 appends to go; the next check is half way.
  EXPECT_EQ(estimate.nextCheck(), 9);
  EXPECT_FALSE(estimate.sizeCheckDue(8));
  EXPECT_TRUE(estimate.sizeCheckDue(9));
}

TEST(RowBatchTest, AThresholdAtOrBelowOneRecordFlushesEveryAppend) {
  RowBatchEstimate estimate;
  estimate.setFlushThreshold(0);
  for (int i = 0; i < 3; ++i) {
    if (estimate.sizeCheckDue(0)) estimate.sizeCheck(kRecordSize);
    EXPECT_TRUE(estimate.add(0));
    estimate.flushed();
  }
}

// The writer takes the appends that need neither a size check nor a flush
// with quietAppend; every batch, estimate and next check must come out as
// from the appends one by one.
TEST(RowBatchTest, QuietAppendsLeaveTheSameState) {
  for (const std::int64_t recordSize : {std::int64_t{19}, std::int64_t{1}, std::int64_t{7}, std::int64_t{300}}) {
    SCOPED_TRACE("record size " + std::to_string(recordSize));
    RowBatchEstimate exact;
    RowBatchEstimate quick;
    exact.setFlushThreshold(flushThreshold(4, 8192, 3));
    quick.setFlushThreshold(flushThreshold(4, 8192, 3));
    std::int64_t quietAppends = 0;
    for (int batch = 0; batch < 4; ++batch) {
      for (std::int64_t length = 0;; ++length) {
        if (exact.sizeCheckDue(length)) exact.sizeCheck(recordSize);
        const bool exactFlush = exact.add(length);
        bool quickFlush = false;
        if (quick.quietAppend()) {
          ++quietAppends;
        } else {
          quick.settle();
          if (quick.sizeCheckDue(length)) quick.sizeCheck(recordSize);
          quickFlush = quick.add(length);
          ASSERT_EQ(quick.nextCheck(), exact.nextCheck()) << "append " << length;
        }
        ASSERT_EQ(quickFlush, exactFlush) << "append " << length;
        if (exactFlush) {
          ASSERT_EQ(quick.batch(), exact.batch());
          ASSERT_EQ(quick.rowSize(), exact.rowSize());
          exact.flushed();
          quick.flushed();
          break;
        }
      }
    }
    quick.settle();
    EXPECT_EQ(quick.nextCheck(), exact.nextCheck());
    EXPECT_GT(quietAppends, 0);
  }
}

}  // namespace
}  // namespace samplerows::parquet
