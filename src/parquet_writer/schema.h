// Column annotations, the schema list and column descriptors derived from a
// record type's annotated fields, and the row-to-column conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/record.h"
#include "platform/error.h"

namespace samplerows::parquet {

// What a column annotation text says ("name=id, type=INT32, encoding=PLAIN").
struct ColumnAnnotation {
  std::string name;
  format::Type::type type = format::Type::INT32;
  std::optional<format::ConvertedType::type> convertedType;
  format::Encoding::type encoding = format::Encoding::PLAIN;
};

// One leaf column.
struct ColumnDescriptor {
  std::string fieldName;
  ColumnAnnotation annotation;
  std::vector<std::string> pathInSchema;
  int maxDefinitionLevel = 0;
  int maxRepetitionLevel = 0;
  // PLAIN_DICTIONARY or RLE_DICTIONARY.
  bool isDictionary() const;
};

struct Schema {
  // Root first, then one leaf per annotated field in declaration order.
  std::vector<format::SchemaElement> elements;
  std::vector<ColumnDescriptor> columns;
};

}  // namespace samplerows::parquet
