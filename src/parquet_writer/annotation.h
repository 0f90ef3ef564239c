// Reading a column annotation text such as
// "name=sport, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "parquet_types.h"
#include "platform/error.h"

namespace samplerows::parquet {

// What a column annotation text says.
struct ColumnAnnotation {
  std::string name;
  format::Type::type type = format::Type::INT32;
  std::optional<format::ConvertedType::type> convertedType;
  format::Encoding::type encoding = format::Encoding::PLAIN;
};

// Parses an annotation: comma-separated key=value items, white space around
// items, keys and values ignored. Keys are matched in lower case; "name",
// "type" and "convertedtype" keep their case ("type" must be a physical type
// name such as "INT32", "convertedtype" a converted type name such as "UTF8"),
// "encoding" is matched without regard to case. "name" and "type" are
// required; an absent "encoding" means PLAIN. Unknown keys and values are
// errors. After an error, out holds nothing useful.
MaybeError readAnnotation(std::string_view text, ColumnAnnotation& out);

}  // namespace samplerows::parquet
