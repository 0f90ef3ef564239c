// The row batch as the writer's core sees it: the append rule (a running
// estimate of a record's size, the batch estimate it adds up to, and how
// rarely records are measured) and the conversion of a slice of the batch.
// Free of Thrift: the writer's template runs it on every append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parquet_writer/record.h"
#include "platform/error.h"

namespace samplerows::parquet {

// Converts the records [begin, end) of the batch that context stands for
// into one value list per leaf column, in schema order, reusing columns'
// storage. Runs on the encoding workers, several at once on disjoint slices;
// the batch is only read.
using SliceConverter = MaybeError (*)(const void* context, std::size_t begin, std::size_t end,
                                      std::vector<ColumnValues>& columns);

// Workers × page size × leaf columns: the batch estimate at which the row
// batch is encoded.
inline std::int64_t flushThreshold(int workerCount, std::int64_t pageSize, std::int64_t leafColumns) {
  return workerCount * pageSize * leafColumns;
}

class RowBatchEstimate {
 public:
  void setFlushThreshold(std::int64_t threshold) { threshold_ = threshold; }

  // Whether the append that finds batchLength records in the batch measures
  // its record. Always true for a writer's first append.
  bool sizeCheckDue(std::int64_t batchLength) const {
    // Far from the threshold the next check is at least two appends ahead,
    // and the appends that follow find batchLength + 1 or, after a flush, 0:
    // the exact count, a division, is only needed when the check may be due.
    if (batchLength < nextCheckAtLeast_) return false;
    return nextCheck() <= batchLength;
  }

  // Most appends land far from the threshold: neither a size check nor a
  // flush can be due for them. add() counts how many follow in a row, and
  // quietAppend() takes one of those with a decrement; settle() then brings
  // the rest of the state to what the appends one by one would have left.
  bool quietAppend() {
    if (quietLeft_ == 0) return false;
    --quietLeft_;
    ++quietTaken_;
    return true;
  }
  void settle() {
    if (quietTaken_ == 0) return;
    batch_ += quietTaken_ * rowSize_;
    recordNextCheck(checkBase_ + quietTaken_);
    quietTaken_ = 0;
  }

  // Averages the estimate with the size of the record being appended.
  void sizeCheck(std::int64_t recordSize) { rowSize_ = (rowSize_ + recordSize) / 2 + 1; }

  // Counts the appended record at the current estimate. True when the batch
  // is to be flushed now; otherwise the next size check is placed about half
  // way to where the estimate would reach the threshold.
  bool add(std::int64_t batchLength) {
    batch_ += rowSize_;
    if (batch_ >= threshold_) return true;
    recordNextCheck(batchLength);
    // Append j after this one needs no check while the gap before it,
    // checkGap_ - (j - 1) * rowSize_, is more than three estimates.
    quietLeft_ = checkGap_ > 3 * rowSize_ ? (checkGap_ - 3 * rowSize_ - 1) / rowSize_ + 1 : 0;
    return false;
  }

  // After a successful flush. The row size estimate and the next check stay.
  void flushed() {
    batch_ = 0;
    quietLeft_ = 0;
  }

  std::int64_t rowSize() const { return rowSize_; }
  std::int64_t batch() const { return batch_; }
  // The batch length from which the next append makes a size check.
  std::int64_t nextCheck() const { return checkBase_ + (checkGap_ + checkRowSize_ - 1) / checkRowSize_ / 2; }
  std::int64_t threshold() const { return threshold_; }

 private:
  void recordNextCheck(std::int64_t batchLength) {
    checkBase_ = batchLength;
    checkGap_ = threshold_ - batch_;
    checkRowSize_ = rowSize_;
    // More than three estimates to go puts the next check two or more appends ahead.
    nextCheckAtLeast_ = checkGap_ > 3 * rowSize_ ? batchLength + 2 : nextCheck();
  }

  std::int64_t threshold_ = 0;
  std::int64_t rowSize_ = 0;
  std::int64_t batch_ = 0;
  // The next check is checkBase_ + ceil(checkGap_ / checkRowSize_) / 2, as
  // of the last append that did not flush; 0 before the first append.
  std::int64_t checkBase_ = 0;
  std::int64_t checkGap_ = 0;
  std::int64_t checkRowSize_ = 1;
  std::int64_t nextCheckAtLeast_ = 0;
  std::int64_t quietLeft_ = 0;
  std::int64_t quietTaken_ = 0;
};

}  // namespace samplerows::parquet
