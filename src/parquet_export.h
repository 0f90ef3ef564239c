// The Parquet export to "output.parquet" and the record it writes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "parquet_writer/record.h"
#include "platform/error.h"

namespace samplerows {

// One generated row; each field carries its Parquet column annotation.
struct Row {
  std::int64_t ID = 0;
  std::string Sport;
  std::string Food;

  static constexpr std::span<const parquet::RecordField<Row>> parquetFields();
};

inline constexpr std::array<parquet::RecordField<Row>, 3> kRowFields{{
    {"ID", "name=id, type=INT32, encoding=PLAIN", [](const Row& r) { return r.ID; }, nullptr},
    {"Sport", "name=sport, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", nullptr,
     [](const Row& r) { return std::string_view(r.Sport); }},
    {"Food", "name=food, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", nullptr,
     [](const Row& r) { return std::string_view(r.Food); }},
}};

constexpr std::span<const parquet::RecordField<Row>> Row::parquetFields() { return kRowFields; }

// The largest amount whose row numbers (0 to amount - 1) fit the INT32 id column.
inline constexpr std::int64_t kMaxParquetAmount = 2147483648;

// Writes rows 0 to rows - 1 to "output.parquet" with four encoding workers,
// Snappy pages and 128 MiB row groups.
MaybeError writeParquet(std::int64_t rows);

}  // namespace samplerows
