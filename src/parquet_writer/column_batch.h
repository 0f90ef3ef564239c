// The row batch kept column by column: the writer's own copy of every
// appended record's values, until a flush converts slices of it into column
// value lists. Free of Thrift: the writer's template fills it on every append.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parquet_writer/record.h"
#include "platform/error.h"

namespace samplerows::parquet {

// The error of an integer that an INT32 column cannot hold.
Error int32RangeError(std::int64_t value, std::string_view columnName);

class ColumnBatch {
 public:
  enum class Kind { kInt32, kText };

  // One entry per leaf column, in schema order.
  void setColumns(std::vector<Kind> kinds, std::vector<std::string> names);

  // A record's values go in column by column; finishRow counts the record.
  void appendInteger(std::size_t column, std::int64_t value);
  void appendText(std::size_t column, std::string_view value);
  void finishRow() { ++rows_; }

  Kind kind(std::size_t column) const { return columns_[column].kind; }
  std::size_t size() const { return rows_; }
  // Empties the batch, keeping its storage.
  void clear();

  // The rows [begin, end) as one value list per column. Texts point into the
  // batch, which must not change while they are in use; an integer outside
  // the INT32 range is an error, never wrapped. Reuses columns' storage.
  MaybeError convert(std::size_t begin, std::size_t end, std::vector<ColumnValues>& columns) const;

 private:
  // Values are kept as runs, so that a batch of row numbers or of repeated
  // texts takes a few entries instead of one per row: the flush reads the
  // batch on other threads, and every cache line of it they read has to come
  // back to the appending thread before it can be written again. A run
  // covers the rows from beginRow to the next run's beginRow, the last one
  // to the end of the batch, so extending a run writes nothing.
  // Integers: first, first + 1, first + 2, ...
  struct IntegerRun {
    std::int64_t first = 0;
    std::size_t beginRow = 0;
  };
  // Texts: equal values, kept once.
  struct TextRun {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t beginRow = 0;
  };
  struct Column {
    Kind kind = Kind::kText;
    std::string name;
    std::vector<IntegerRun> integerRuns;
    std::string bytes;
    std::vector<TextRun> textRuns;
  };

  std::vector<Column> columns_;
  std::size_t rows_ = 0;
};

[[gnu::always_inline]] inline void ColumnBatch::appendInteger(std::size_t column, std::int64_t value) {
  Column& c = columns_[column];
  if (!c.integerRuns.empty()) {
    const IntegerRun& run = c.integerRuns.back();
    // value == first + rows in the run, without overflowing past the largest integer.
    if (value > run.first &&
        static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(run.first) == rows_ - run.beginRow) {
      return;
    }
  }
  c.integerRuns.push_back({value, rows_});
}

[[gnu::always_inline]] inline void ColumnBatch::appendText(std::size_t column, std::string_view value) {
  Column& c = columns_[column];
  if (!c.textRuns.empty()) {
    const TextRun& last = c.textRuns.back();
    if (sameText({c.bytes.data() + last.offset, last.length}, value)) return;
  }
  c.textRuns.push_back({c.bytes.size(), value.size(), rows_});
  c.bytes.append(value);
}

}  // namespace samplerows::parquet
