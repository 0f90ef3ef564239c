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

// PLAIN_DICTIONARY or RLE_DICTIONARY: the values are written as dictionary indexes.
bool isDictionaryEncoding(format::Encoding::type encoding);

// One leaf column.
struct ColumnDescriptor {
  std::string fieldName;
  ColumnAnnotation annotation;
  // The field name until renameForFile, then the annotation's name.
  std::vector<std::string> pathInSchema;
  int maxDefinitionLevel = 0;
  int maxRepetitionLevel = 0;
  bool isDictionary() const { return isDictionaryEncoding(annotation.encoding); }
};

struct Schema {
  // Root first, then one leaf per annotated field in declaration order:
  // elements[i + 1] is the leaf of columns[i].
  std::vector<format::SchemaElement> elements;
  std::vector<ColumnDescriptor> columns;
};

// Builds the schema list and the descriptors, names taken from the fields.
// Supported columns: INT32 read from an integer field, BYTE_ARRAY (optionally
// UTF8) read from a text field; PLAIN, or PLAIN_DICTIONARY / RLE_DICTIONARY
// for BYTE_ARRAY. Anything else is an error.
MaybeError deriveSchema(std::span<const FieldShape> fields, Schema& out);

template <typename Record>
MaybeError deriveSchema(std::span<const RecordField<Record>> fields, Schema& out) {
  return deriveSchema(fieldShapes(fields), out);
}

// Gives the root and the leaves their file names (the root name and the
// annotation names) and sets every descriptor's path to its column name.
void renameForFile(Schema& schema);

}  // namespace samplerows::parquet
