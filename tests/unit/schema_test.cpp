/*
 * Checks how deriveSchema turns annotated record fields into a schema, how the schema's elements
 * serialise and which field shapes are refused. A table of three fields yields a root element, a
 * leaf per field and a descriptor per column. Names start as the record's own, and renameForFile
 * switches elements and paths to the annotation names, so a test must rename before it compares
 * file bytes. The error cases need no record and pass bare field shapes.
 */
#include "parquet_writer/schema.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "parquet_writer/compact_serializer.h"
#include "unit/hex.h"

namespace samplerows::parquet {
namespace {

// A record shaped like the program's row, defined here so the writer's
// library is tested on its own.
struct Sample {
  // 64 bits wide although its column is INT32: the derivation accepts an integer field that is
  // wider than the column.
  std::int64_t number = 0;
  std::string sport;
  std::string food;
};

// Each entry sets one getter and leaves the other null, the integer getter first and the text
// getter second. The text getters return views into the record, so a view must not outlive that
// record or a change to its string.
const std::array<RecordField<Sample>, 3> kSampleFieldArray{{
    {"ID", "name=id, type=INT32, encoding=PLAIN", [](const Sample& s) { return s.number; }, nullptr},
    {"Sport", "name=sport, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", nullptr,
     [](const Sample& s) { return std::string_view(s.sport); }},
    {"Food", "name=food, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", nullptr,
     [](const Sample& s) { return std::string_view(s.food); }},
}};
const std::span<const RecordField<Sample>> kSampleFields = kSampleFieldArray;

using testing_hex::hex;

Schema sampleSchema() {
  Schema schema;
  // Checked with EXPECT because ASSERT needs a function returning void. After a failure the caller
  // still gets whatever the schema holds.
  const MaybeError error = deriveSchema(kSampleFields, schema);
  EXPECT_EQ(error, std::nullopt);
  return schema;
}

TEST(SchemaTest, ElementsSerialiseAsTheFileHoldsThem) {
  Schema schema = sampleSchema();
  renameForFile(schema);
  ASSERT_EQ(schema.elements.size(), 4U);
  CompactSerializer serializer;
  // Root: repetition_type REQUIRED, name "schema", num_children 3.
  EXPECT_EQ(hex(serializer.serialize(schema.elements[0])), "35 00 18 06 73 63 68 65 6D 61 15 06 00");
  // Leaves: type, type_length 0, REQUIRED, name, [converted_type UTF8],
  // scale 0, precision 0, field_id 0, [logicalType STRING].
  EXPECT_EQ(hex(serializer.serialize(schema.elements[1])), "15 02 15 00 15 00 18 02 69 64 35 00 15 00 15 00 00");
  // Integers are zigzag coded, so BYTE_ARRAY, type 6, reads 0C. A field header's high digit is the
  // step from the previous field id: 25 goes from name (4) to converted_type (6), where the ID
  // leaf's 35 goes straight to scale (7). The last three zeros close the string type, the logical
  // type and the element.
  EXPECT_EQ(hex(serializer.serialize(schema.elements[2])),
            "15 0C 15 00 15 00 18 05 73 70 6F 72 74 25 00 15 00 15 00 15 00 1C 1C 00 00 00");
  EXPECT_EQ(hex(serializer.serialize(schema.elements[3])),
            "15 0C 15 00 15 00 18 04 66 6F 6F 64 25 00 15 00 15 00 15 00 1C 1C 00 00 00");
}

TEST(SchemaTest, InMemoryNamesUntilRenamed) {
  Schema schema = sampleSchema();
  const std::vector<std::string> memoryNames{"Schema", "ID", "Sport", "Food"};
  const std::vector<std::string> fileNames{"schema", "id", "sport", "food"};
  // Captures the schema by reference, so each call reads the names as they are then, before or
  // after the rename.
  const auto names = [&schema] {
    std::vector<std::string> result;
    for (const format::SchemaElement& element : schema.elements) result.push_back(element.name);
    return result;
  };
  EXPECT_EQ(names(), memoryNames);
  EXPECT_EQ(schema.columns[0].pathInSchema, std::vector<std::string>{"ID"});

  renameForFile(schema);
  EXPECT_EQ(names(), fileNames);
  // Element 0 is the root, so column c pairs with name c + 1: column 0 gets the path "id" but
  // keeps the fieldName "ID".
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(schema.columns[c].pathInSchema, std::vector<std::string>{fileNames[c + 1]});
    EXPECT_EQ(schema.columns[c].fieldName, memoryNames[c + 1]);
  }
  renameForFile(schema);  // once more changes nothing
  EXPECT_EQ(names(), fileNames);
}

TEST(SchemaTest, DescriptorsCarryTheAnnotations) {
  const Schema schema = sampleSchema();
  ASSERT_EQ(schema.columns.size(), 3U);
  EXPECT_FALSE(schema.columns[0].isDictionary());
  EXPECT_TRUE(schema.columns[1].isDictionary());
  EXPECT_TRUE(schema.columns[2].isDictionary());
  EXPECT_EQ(schema.columns[0].annotation.type, format::Type::INT32);
  // The annotation holds the file's name from the start, while the element is still called "Food"
  // here because nothing was renamed.
  EXPECT_EQ(schema.columns[2].annotation.name, "food");
  for (const ColumnDescriptor& column : schema.columns) {
    EXPECT_EQ(column.maxDefinitionLevel, 0);
    EXPECT_EQ(column.maxRepetitionLevel, 0);
  }
}

struct DeriveErrorCase {
  std::vector<FieldShape> fields;
  std::string message;
};

class DeriveSchemaErrorTest : public testing::TestWithParam<DeriveErrorCase> {};

TEST_P(DeriveSchemaErrorTest, RejectsWhatThePagesCannotWrite) {
  Schema schema;
  // The shapes' two flags say whether the field is an integer and whether it is text.
  const MaybeError error = deriveSchema(GetParam().fields, schema);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), GetParam().message);
}

// INT33 fails as an unknown type and the message quotes the whole annotation, while INT64 is known
// but unsupported and the message names the column. In the last case the record fields differ, yet
// both claim column "a", and the error falls on the later field, B.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DeriveSchemaErrorTest,
    testing::Values(DeriveErrorCase{{}, "a record type needs at least one annotated field"},
                    DeriveErrorCase{{{"A", "name=a, type=INT33", true, false}},
                                    "field A: unknown type \"INT33\" in column annotation \"name=a, type=INT33\""},
                    DeriveErrorCase{{{"A", "name=a, type=INT32", false, true}},
                                    "field A: column \"a\": an INT32 column needs an integer field"},
                    DeriveErrorCase{{{"A", "name=a, type=BYTE_ARRAY", true, false}},
                                    "field A: column \"a\": a BYTE_ARRAY column needs a text field"},
                    DeriveErrorCase{{{"A", "name=a, type=INT64", true, false}},
                                    "field A: column \"a\": type INT64 is not supported"},
                    DeriveErrorCase{{{"A", "name=a, type=INT32, encoding=PLAIN_DICTIONARY", true, false}},
                                    "field A: column \"a\": encoding PLAIN_DICTIONARY is not supported for INT32"},
                    DeriveErrorCase{{{"A", "name=a, type=BYTE_ARRAY, encoding=DELTA_BYTE_ARRAY", false, true}},
                                    "field A: column \"a\": encoding DELTA_BYTE_ARRAY is not supported for BYTE_ARRAY"},
                    DeriveErrorCase{{{"A", "name=a, type=BYTE_ARRAY, convertedtype=JSON", false, true}},
                                    "field A: column \"a\": converted type JSON is not supported for BYTE_ARRAY"},
                    DeriveErrorCase{
                        {{"A", "name=a, type=INT32", true, false}, {"B", "name=a, type=INT32", true, false}},
                        "field B: column name \"a\" is already used by field A"}));

}  // namespace
}  // namespace samplerows::parquet
