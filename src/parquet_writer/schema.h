// The schema list and column descriptors derived from a record type's
// annotated fields, the renaming for the file, and the row-to-column
// conversion with the record size used for the batch estimate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/annotation.h"
#include "parquet_writer/record.h"
#include "platform/error.h"

namespace samplerows::parquet {

// The root's name while rows are written, and in the file.
inline constexpr std::string_view kMemoryRootName = "Schema";
inline constexpr std::string_view kFileRootName = "schema";

// One leaf column.
struct ColumnDescriptor {
  std::string fieldName;
  ColumnAnnotation annotation;
  // The field name until renameForFile, then the annotation's name.
  std::vector<std::string> pathInSchema;
  int maxDefinitionLevel = 0;
  int maxRepetitionLevel = 0;
  // PLAIN_DICTIONARY or RLE_DICTIONARY.
  bool isDictionary() const;
};

struct Schema {
  // Root first, then one leaf per annotated field in declaration order:
  // elements[i + 1] is the leaf of columns[i].
  std::vector<format::SchemaElement> elements;
  std::vector<ColumnDescriptor> columns;
};

// What schema derivation needs to know of one field.
struct FieldShape {
  std::string_view fieldName;
  std::string_view annotation;
  bool readsInteger = false;
  bool readsText = false;
};

// Builds the schema list and the descriptors, names taken from the fields.
// Supported columns: INT32 read from an integer field, BYTE_ARRAY (optionally
// UTF8) read from a text field; PLAIN, or PLAIN_DICTIONARY / RLE_DICTIONARY
// for BYTE_ARRAY. Anything else is an error.
MaybeError deriveSchema(std::span<const FieldShape> fields, Schema& out);

template <typename Record>
MaybeError deriveSchema(std::span<const RecordField<Record>> fields, Schema& out) {
  std::vector<FieldShape> shapes;
  shapes.reserve(fields.size());
  for (const RecordField<Record>& field : fields) {
    shapes.push_back({field.fieldName, field.annotation, field.integer != nullptr, field.text != nullptr});
  }
  return deriveSchema(shapes, out);
}

// Gives the root and the leaves their file names (the root name and the
// annotation names) and sets every descriptor's path to its column name.
void renameForFile(Schema& schema);

namespace detail {
Error int32RangeError(std::int64_t value, const ColumnDescriptor& column);
Error fieldMismatchError();
}  // namespace detail

// Turns one worker slice into one value list per column, in row order.
// Texts point into the records, which must outlive out. out's storage is
// reused. An integer outside the INT32 range is an error, never wrapped.
template <typename Record>
MaybeError convertSlice(std::span<const Record> slice, std::span<const RecordField<Record>> fields,
                        const Schema& schema, std::vector<ColumnValues>& out) {
  if (fields.size() != schema.columns.size()) return detail::fieldMismatchError();
  out.resize(schema.columns.size());
  for (std::size_t c = 0; c < schema.columns.size(); ++c) {
    const ColumnDescriptor& column = schema.columns[c];
    const RecordField<Record>& field = fields[c];
    ColumnValues& values = out[c];
    values.clear();
    if (column.annotation.type == format::Type::INT32 && field.integer != nullptr) {
      values.int32s.reserve(slice.size());
      for (const Record& record : slice) {
        const std::int64_t value = field.integer(record);
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
          return detail::int32RangeError(value, column);
        }
        values.int32s.push_back(static_cast<std::int32_t>(value));
      }
    } else if (column.annotation.type == format::Type::BYTE_ARRAY && field.text != nullptr) {
      values.texts.reserve(slice.size());
      for (const Record& record : slice) values.texts.push_back(field.text(record));
    } else {
      return detail::fieldMismatchError();
    }
  }
  return std::nullopt;
}

// A record's size for the batch estimate: 4 per INT32 field, whatever its
// width in memory, and the length in bytes of every text field.
template <typename Record>
std::int64_t recordSize(const Record& record, std::span<const RecordField<Record>> fields, const Schema& schema) {
  std::int64_t size = 0;
  for (std::size_t c = 0; c < fields.size() && c < schema.columns.size(); ++c) {
    if (schema.columns[c].annotation.type == format::Type::INT32) {
      size += 4;
    } else if (fields[c].text != nullptr) {
      size += static_cast<std::int64_t>(fields[c].text(record).size());
    }
  }
  return size;
}

}  // namespace samplerows::parquet
