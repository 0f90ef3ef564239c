/*
 * Turns a record type's annotated fields into two parallel lists: Thrift schema elements and
 * column descriptors. Each annotation is parsed, checked against the field's readers and compared
 * with the earlier column names before its column joins the lists. Element 0 is the root, so
 * column c belongs to element c + 1. Elements and paths first carry the record's field names;
 * renameForFile switches both to the annotated names.
 */
#include "parquet_writer/schema.h"

#include <string>

#include "platform/quote.h"

namespace samplerows::parquet {
namespace {

// The combinations of type, converted type, encoding and field reader that
// the page cutters and the conversion know how to write.
MaybeError checkSupported(const FieldShape& field, const ColumnAnnotation& annotation) {
  const std::string column = "column " + quote(annotation.name);
  switch (annotation.type) {
    case format::Type::INT32:
      if (!field.readsInteger) return Error(column + ": an INT32 column needs an integer field");
      if (annotation.convertedType) {
        return Error(column + ": converted type " + format::to_string(*annotation.convertedType) +
                     " is not supported for INT32");
      }
      if (annotation.encoding != format::Encoding::PLAIN) {
        return Error(column + ": encoding " + format::to_string(annotation.encoding) + " is not supported for INT32");
      }
      return std::nullopt;
    case format::Type::BYTE_ARRAY:
      if (!field.readsText) return Error(column + ": a BYTE_ARRAY column needs a text field");
      if (annotation.convertedType && *annotation.convertedType != format::ConvertedType::UTF8) {
        return Error(column + ": converted type " + format::to_string(*annotation.convertedType) +
                     " is not supported for BYTE_ARRAY");
      }
      // Both dictionary encodings pass here, but only for texts: the INT32 case accepts nothing
      // except PLAIN.
      if (annotation.encoding != format::Encoding::PLAIN && !isDictionaryEncoding(annotation.encoding)) {
        return Error(column + ": encoding " + format::to_string(annotation.encoding) +
                     " is not supported for BYTE_ARRAY");
      }
      return std::nullopt;
    default:
      return Error(column + ": type " + format::to_string(annotation.type) + " is not supported");
  }
}

// The root gets no type, which is how Parquet tells a group from a leaf; its child count tells a
// reader how many of the following elements belong to it.
format::SchemaElement rootElement(std::size_t childCount) {
  format::SchemaElement root;
  root.__set_repetition_type(format::FieldRepetitionType::REQUIRED);
  root.name = std::string(kMemoryRootName);
  root.__set_num_children(static_cast<std::int32_t>(childCount));
  return root;
}

// The __set_ calls also mark optional Thrift fields as present, so the zeros are written out
// rather than omitted; name is a required field and needs only the assignment.
format::SchemaElement leafElement(std::string_view fieldName, const ColumnAnnotation& annotation) {
  format::SchemaElement leaf;
  leaf.__set_type(annotation.type);
  leaf.__set_type_length(0);
  leaf.__set_repetition_type(format::FieldRepetitionType::REQUIRED);
  leaf.name = std::string(fieldName);
  if (annotation.convertedType) leaf.__set_converted_type(*annotation.convertedType);
  leaf.__set_scale(0);
  leaf.__set_precision(0);
  leaf.__set_field_id(0);
  // An empty optional never equals UTF8, so a column without a converted type gets no logical type
  // either.
  if (annotation.convertedType == format::ConvertedType::UTF8) {
    format::LogicalType logical;
    logical.__set_STRING(format::StringType{});
    leaf.__set_logicalType(logical);
  }
  return leaf;
}

}  // namespace

// closeRowGroup also asks this of a chunk's first data page to decide whether the chunk may need a
// dictionary page.
bool isDictionaryEncoding(format::Encoding::type encoding) {
  return encoding == format::Encoding::PLAIN_DICTIONARY || encoding == format::Encoding::RLE_DICTIONARY;
}

// On an error, out keeps the root and the columns accepted before the failing field, so it is
// usable only after success. Three fields give four elements and three columns.
MaybeError deriveSchema(std::span<const FieldShape> fields, Schema& out) {
  out = Schema{};
  if (fields.empty()) return Error("a record type needs at least one annotated field");
  out.elements.reserve(fields.size() + 1);
  out.columns.reserve(fields.size());
  out.elements.push_back(rootElement(fields.size()));
  for (const FieldShape& field : fields) {
    const std::string prefix = "field " + std::string(field.fieldName) + ":";
    ColumnDescriptor column;
    if (MaybeError error = readAnnotation(field.annotation, column.annotation)) {
      return Error::wrap(prefix, std::move(*error));
    }
    if (MaybeError error = checkSupported(field, column.annotation)) return Error::wrap(prefix, std::move(*error));
    // Annotated names are compared because they become the paths in the file, where two equal ones
    // could not be told apart.
    for (const ColumnDescriptor& earlier : out.columns) {
      if (earlier.annotation.name == column.annotation.name) {
        return Error(prefix + " column name " + quote(column.annotation.name) + " is already used by field " +
                     earlier.fieldName);
      }
    }
    column.fieldName = std::string(field.fieldName);
    // Every column is a required child of the root: no level above 0.
    column.pathInSchema = {column.fieldName};
    // The leaf is built before the move, which empties column.
    out.elements.push_back(leafElement(field.fieldName, column.annotation));
    out.columns.push_back(std::move(column));
  }
  return std::nullopt;
}

void renameForFile(Schema& schema) {
  if (schema.elements.empty()) return;
  schema.elements[0].name = std::string(kFileRootName);
  // The second bound keeps c + 1 inside elements should the lists differ in length.
  for (std::size_t c = 0; c < schema.columns.size() && c + 1 < schema.elements.size(); ++c) {
    ColumnDescriptor& column = schema.columns[c];
    schema.elements[c + 1].name = column.annotation.name;
    column.pathInSchema = {column.annotation.name};
  }
}

}  // namespace samplerows::parquet
