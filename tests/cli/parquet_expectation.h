// What a complete output.parquet must hold, as the readers in tests/readers
// check it: row count, row groups and the data pages of each column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace samplerows::cli {

struct ParquetExpectation {
  std::int64_t rows = 0;
  // Rows of each row group, when known.
  std::optional<std::vector<std::int64_t>> rowGroups;
  // Number of row groups, when only that is known.
  std::optional<std::int64_t> rowGroupCount;
  // Values per data page of each column, all row groups in file order, when known.
  struct Pages {
    std::vector<std::int64_t> id, sport, food;
  };
  std::optional<Pages> dataPages;
  // Row groups closed during the appends hold whole row batches of these sizes
  // (first, second, every later one); only the last row group may end elsewhere.
  std::vector<std::int64_t> batchRows;

  std::string toJson() const;
};

// Row batches that the appends flush: the first holds 9830 rows, the second
// 5462 and every later one 4916; whatever is left is encoded at stop.
std::vector<std::int64_t> rowBatches(std::int64_t rows);

// The expectation for an amount that stays within one row group (fewer than
// about 32 million rows): four worker slices per batch, and pages cut at 2049
// "id" values, 820 "sport" values and 1639 "food" values.
ParquetExpectation singleRowGroupExpectation(std::int64_t rows);

}  // namespace samplerows::cli
