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

// The first run that covers row or a later one.
template <typename Runs>
auto firstRunReaching(const Runs& runs, std::size_t row) {
  return std::upper_bound(runs.begin(), runs.end(), row, [](std::size_t r, const auto& run) { return r < run.endRow; });
}

}  // namespace

void ColumnBatch::setColumns(std::vector<Kind> kinds, std::vector<std::string> names) {
  columns_.assign(kinds.size(), Column{});
  for (std::size_t c = 0; c < kinds.size(); ++c) {
    columns_[c].kind = kinds[c];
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
    if (column.kind == Kind::kInt32) {
      values.int32s.reserve(end - begin);
      auto run = firstRunReaching(column.integerRuns, begin);
      for (std::size_t row = begin; row < end; ++run) {
        const std::size_t runBegin = run == column.integerRuns.begin() ? 0 : run[-1].endRow;
        const std::size_t runEnd = std::min(run->endRow, end);
        for (; row < runEnd; ++row) {
          const std::int64_t value = run->first + static_cast<std::int64_t>(row - runBegin);
          if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return int32RangeError(value, column.name);
          }
          values.int32s.push_back(static_cast<std::int32_t>(value));
        }
      }
      continue;
    }
    auto run = firstRunReaching(column.textRuns, begin);
    for (std::size_t row = begin; row < end; ++run) {
      const std::size_t runEnd = std::min(run->endRow, end);
      values.appendText({column.bytes.data() + run->offset, run->length}, runEnd - row);
      row = runEnd;
    }
  }
  return std::nullopt;
}

}  // namespace samplerows::parquet
