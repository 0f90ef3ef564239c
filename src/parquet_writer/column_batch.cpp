/*
 * Sets up and empties the batch, and expands its runs into one value per row. setColumns must come
 * first, as the appends index the columns it makes. convert finds the run covering the first row
 * of a slice, then walks forward run by run, and changes nothing in the batch itself.
 */
#include "parquet_writer/column_batch.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/quote.h"

namespace samplerows::parquet {

Error int32RangeError(std::int64_t value, std::string_view columnName) {
  return Error("value " + std::to_string(value) + " of column " + quote(columnName) + " does not fit INT32");
}

namespace {

// The run that covers row: the last one that begins at or before it.
template <typename Runs>
std::size_t runCovering(const Runs& runs, std::size_t row) {
  // Finds the first run that begins after row; the one before it covers row. With runs beginning
  // at 0, 5 and 9, row 7 finds index 2 and returns 1. The first run must begin at or before row,
  // or the subtraction wraps.
  const auto after =
      std::upper_bound(runs.begin(), runs.end(), row, [](std::size_t r, const auto& run) { return r < run.beginRow; });
  return static_cast<std::size_t>(after - runs.begin()) - 1;
}

// Where run i ends: the next run's first row, or the batch's end.
template <typename Runs>
std::size_t runEnd(const Runs& runs, std::size_t i, std::size_t rows) {
  return i + 1 < runs.size() ? runs[i + 1].beginRow : rows;
}

}  // namespace

void ColumnBatch::setColumns(std::vector<Kind> kinds, std::vector<std::string> names) {
  columns_.assign(kinds.size(), Column{});
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    columns_[c].kind = kinds[c];
    // names needs at least as many entries as kinds.
    columns_[c].name = std::move(names[c]);
  }
  rows_ = 0;
}

void ColumnBatch::clear() {
  for (Column& column : columns_) {
    column.integerRuns.clear();
    column.bytes.clear();
    column.textRuns.clear();
  }
  rows_ = 0;
}

MaybeError ColumnBatch::convert(std::size_t begin, std::size_t end, std::vector<ColumnValues>& columns) const {
  columns.resize(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const Column& column = columns_[c];
    ColumnValues& values = columns[c];
    values.clear();
    // Also keeps runCovering away from a column without runs.
    if (begin == end) continue;
    if (column.kind == Kind::kInt32) {
      values.int32s.reserve(end - begin);
      for (std::size_t run = runCovering(column.integerRuns, begin), row = begin; row < end; ++run) {
        const IntegerRun& r = column.integerRuns[run];
        // A slice may end inside a run, so the earlier of the two ends counts.
        const std::size_t stop = std::min(runEnd(column.integerRuns, run, rows_), end);
        for (; row < stop; ++row) {
          // In a run with first 100 and beginRow 40, row 43 holds 103.
          const std::int64_t value = r.first + static_cast<std::int64_t>(row - r.beginRow);
          // Checked per value because a run can cross the limit: one starting at 2147483647 fails
          // on its second row.
          if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return int32RangeError(value, column.name);
          }
          values.int32s.push_back(static_cast<std::int32_t>(value));
        }
      }
      continue;
    }
    for (std::size_t run = runCovering(column.textRuns, begin), row = begin; row < end; ++run) {
      const TextRun& r = column.textRuns[run];
      const std::size_t stop = std::min(runEnd(column.textRuns, run, rows_), end);
      // The text is stored once in the batch, so it is passed once with its row count.
      values.appendText({column.bytes.data() + r.offset, r.length}, stop - row);
      row = stop;
    }
  }
  return std::nullopt;
}

}  // namespace samplerows::parquet
