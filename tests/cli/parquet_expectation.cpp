/*
 * Predicts the layout of a Parquet output from the row count alone. Rows are cut into batches,
 * each batch into up to four slices, and each slice into pages per column. The page lists follow
 * that order, and toJson writes the result out for the readers.
 */
#include "cli/parquet_expectation.h"

#include <algorithm>

namespace samplerows::cli {
namespace {

constexpr std::int64_t kFirstBatch = 9830;
constexpr std::int64_t kSecondBatch = 5462;
constexpr std::int64_t kLaterBatch = 4916;
constexpr std::int64_t kWorkers = 4;
constexpr std::int64_t kIdPage = 2049;
constexpr std::int64_t kSportPage = 820;
constexpr std::int64_t kFoodPage = 1639;

// The strict comparison leaves a full last page rather than an empty extra one: 2458 values at 820
// per page give 820, 820, 818.
void appendCuts(std::vector<std::int64_t>& pages, std::int64_t values, std::int64_t perPage) {
  for (; values > perPage; values -= perPage) pages.push_back(perPage);
  if (values > 0) pages.push_back(values);
}

void appendList(std::string& json, const std::vector<std::int64_t>& values) {
  json += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) json += ',';
    json += std::to_string(values[i]);
  }
  json += ']';
}

}  // namespace

// 20000 rows give 9830, 5462 and 4708; negative amounts give no batches.
std::vector<std::int64_t> rowBatches(std::int64_t rows) {
  std::vector<std::int64_t> batches;
  std::int64_t left = std::max<std::int64_t>(rows, 0);
  while (left > 0) {
    const std::int64_t full = batches.empty() ? kFirstBatch : batches.size() == 1 ? kSecondBatch : kLaterBatch;
    batches.push_back(std::min(full, left));
    left -= batches.back();
  }
  return batches;
}

ParquetExpectation singleRowGroupExpectation(std::int64_t rows) {
  ParquetExpectation expectation;
  expectation.rows = std::max<std::int64_t>(rows, 0);
  // Created even for zero rows, so the JSON then holds an empty list instead of lacking the key.
  expectation.rowGroups.emplace();
  if (expectation.rows > 0) expectation.rowGroups->push_back(expectation.rows);
  ParquetExpectation::Pages& pages = expectation.dataPages.emplace();
  for (const std::int64_t batch : rowBatches(rows)) {
    // Rounded up: 9830 rows give three slices of 2458 and one of 2456. Five rows give 2, 2, 1, so
    // only three slices.
    const std::int64_t slice = (batch + kWorkers - 1) / kWorkers;
    for (std::int64_t start = 0; start < batch; start += slice) {
      const std::int64_t values = std::min(slice, batch - start);
      appendCuts(pages.id, values, kIdPage);
      appendCuts(pages.sport, values, kSportPage);
      appendCuts(pages.food, values, kFoodPage);
    }
  }
  expectation.batchRows = {kFirstBatch, kSecondBatch, kLaterBatch};
  return expectation;
}

// Unset optionals and an empty batchRows get no key.
std::string ParquetExpectation::toJson() const {
  std::string json = "{\"rows\": " + std::to_string(rows);
  if (rowGroups) {
    json += ", \"rowGroups\": ";
    appendList(json, *rowGroups);
  }
  if (rowGroupCount) json += ", \"rowGroupCount\": " + std::to_string(*rowGroupCount);
  if (dataPages) {
    json += ", \"dataPages\": {\"id\": ";
    appendList(json, dataPages->id);
    json += ", \"sport\": ";
    appendList(json, dataPages->sport);
    json += ", \"food\": ";
    appendList(json, dataPages->food);
    json += '}';
  }
  if (!batchRows.empty()) {
    json += ", \"batchRows\": ";
    appendList(json, batchRows);
  }
  json += "}\n";
  return json;
}

}  // namespace samplerows::cli
