// How a record type presents itself to the writer: its annotated fields and
// how to read each one. Free of Thrift, so record types can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace samplerows::parquet {

// A field of a record type: the in-memory field name, its column annotation
// text, and one reader for its value (integer or text).
//
// A record type declares its fields as
//   static constexpr std::span<const RecordField<Record>> parquetFields();
// Being constant, the readers are called directly on every append.
template <typename Record>
struct RecordField {
  std::string_view fieldName;
  std::string_view annotation;
  std::int64_t (*integer)(const Record&) = nullptr;
  std::string_view (*text)(const Record&) = nullptr;
};

// What schema derivation needs to know of one field.
struct FieldShape {
  std::string_view fieldName;
  std::string_view annotation;
  bool readsInteger = false;
  bool readsText = false;
};

template <typename Record>
std::vector<FieldShape> fieldShapes(std::span<const RecordField<Record>> fields) {
  std::vector<FieldShape> shapes;
  shapes.reserve(fields.size());
  for (const RecordField<Record>& field : fields) {
    shapes.push_back({field.fieldName, field.annotation, field.integer != nullptr, field.text != nullptr});
  }
  return shapes;
}

// Compares the first and the last sizeof(Word) bytes of two texts of the
// same size, which covers all of them for sizes from sizeof(Word) to twice that.
template <typename Word>
bool sameEnds(const char* a, const char* b, std::size_t size) {
  Word headA, headB, tailA, tailB;
  std::memcpy(&headA, a, sizeof(Word));
  std::memcpy(&headB, b, sizeof(Word));
  std::memcpy(&tailA, a + size - sizeof(Word), sizeof(Word));
  std::memcpy(&tailB, b + size - sizeof(Word), sizeof(Word));
  return headA == headB && tailA == tailB;
}

// Equality of two texts, inline for the short texts that sample columns
// mostly hold.
inline bool sameText(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size == 0 || a.data() == b.data()) return true;
  if (size >= 8 && size <= 16) return sameEnds<std::uint64_t>(a.data(), b.data(), size);
  if (size >= 4 && size < 8) return sameEnds<std::uint32_t>(a.data(), b.data(), size);
  return std::memcmp(a.data(), b.data(), size) == 0;
}

// One column's values for one worker slice, in row order: INT32 values one
// by one, texts as runs of equal consecutive values. Texts point into the
// buffered records; every definition and repetition level is 0.
struct ColumnValues {
  struct TextRun {
    std::string_view value;
    std::size_t count = 0;
  };

  std::vector<std::int32_t> int32s;
  std::vector<TextRun> textRuns;
  std::size_t textCount = 0;

  // Adds count copies of value, joining them to the last run when equal.
  void appendText(std::string_view value, std::size_t count = 1) {
    if (!textRuns.empty() && sameText(textRuns.back().value, value)) {
      textRuns.back().count += count;
    } else {
      textRuns.push_back({value, count});
    }
    textCount += count;
  }
  std::size_t size() const { return int32s.empty() ? textCount : int32s.size(); }
  void clear() {
    int32s.clear();
    textRuns.clear();
    textCount = 0;
  }
};

}  // namespace samplerows::parquet
