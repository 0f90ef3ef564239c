// How a record type presents itself to the writer: its annotated fields and
// how to read each one. Free of Thrift, so record types can include it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace samplerows::parquet {

// A field of a record type: the in-memory field name, its column annotation
// text, and one reader for its value (integer or text).
//
// A record type declares its fields as
//   static std::span<const RecordField<Record>> parquetFields();
template <typename Record>
struct RecordField {
  std::string_view fieldName;
  std::string_view annotation;
  std::int64_t (*integer)(const Record&) = nullptr;
  std::string_view (*text)(const Record&) = nullptr;
};

// One column's values for one worker slice, in row order. Texts point into
// the buffered records; every definition and repetition level is 0.
struct ColumnValues {
  std::vector<std::int32_t> int32s;
  std::vector<std::string_view> texts;
  std::size_t size() const { return int32s.empty() ? texts.size() : int32s.size(); }
  void clear() {
    int32s.clear();
    texts.clear();
  }
};

}  // namespace samplerows::parquet
