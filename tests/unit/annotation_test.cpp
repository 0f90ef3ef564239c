/*
 * Checks how one line of annotation text becomes a ColumnAnnotation, and which message comes back
 * when it cannot. Two tables drive two tests: one pairs a text with the fields it must yield, the
 * other with the exact error. In both, readAnnotation fills the caller's object and returns an
 * optional error, where nullopt means success.
 */
#include "parquet_writer/annotation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace samplerows::parquet {
namespace {

using format::ConvertedType;
using format::Encoding;
using format::Type;

struct ReadCase {
  std::string text;
  std::string name;
  Type::type type;
  // Unset when the text has no convertedtype key, which must differ from any real converted type.
  std::optional<ConvertedType::type> convertedType;
  Encoding::type encoding;
};

class ReadAnnotationTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadAnnotationTest, ReadsEveryKey) {
  const ReadCase& expected = GetParam();
  ColumnAnnotation annotation;
  // Fatal, since the fields mean nothing after a failed read.
  ASSERT_EQ(readAnnotation(expected.text, annotation), std::nullopt);
  EXPECT_EQ(annotation.name, expected.name);
  EXPECT_EQ(annotation.type, expected.type);
  EXPECT_EQ(annotation.convertedType, expected.convertedType);
  EXPECT_EQ(annotation.encoding, expected.encoding);
}

// Trace of the mixed-case text: "  NAME = Id " is trimmed and split into key "name" and value
// "Id", which keeps its capital, while "plain" still matches PLAIN. In the last text "name=a=b"
// splits into "name" and "a=b", the trailing comma adds an empty item that is skipped, and the
// missing encoding becomes PLAIN.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadAnnotationTest,
    testing::Values(
        // The sample record's three annotations.
        ReadCase{"name=id, type=INT32, encoding=PLAIN", "id", Type::INT32, std::nullopt, Encoding::PLAIN},
        ReadCase{"name=sport, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", "sport",
                 Type::BYTE_ARRAY, ConvertedType::UTF8, Encoding::PLAIN_DICTIONARY},
        ReadCase{"name=food, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", "food", Type::BYTE_ARRAY,
                 ConvertedType::UTF8, Encoding::PLAIN_DICTIONARY},
        // Keys in any case, white space around items, keys and values; the
        // name keeps its case; the encoding is matched without case.
        ReadCase{"  NAME = Id ,Type=INT32,\tEncoding = plain  ", "Id", Type::INT32, std::nullopt, Encoding::PLAIN},
        ReadCase{"name=s, type=BYTE_ARRAY, ConvertedType=UTF8, encoding=rle_dictionary", "s", Type::BYTE_ARRAY,
                 ConvertedType::UTF8, Encoding::RLE_DICTIONARY},
        ReadCase{"name=s,type=BYTE_ARRAY,encoding=Plain_Dictionary", "s", Type::BYTE_ARRAY, std::nullopt,
                 Encoding::PLAIN_DICTIONARY},
        // Only the first "=" splits; an absent encoding is PLAIN; empty items are skipped.
        ReadCase{"name=a=b, type=INT64,", "a=b", Type::INT64, std::nullopt, Encoding::PLAIN}));

struct ErrorCase {
  std::string text;
  // Compared in full, so the wording, the quotes and the echoed annotation are all part of what
  // the parser has to keep.
  std::string message;
};

class ReadAnnotationErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReadAnnotationErrorTest, RejectsWithMessage) {
  ColumnAnnotation annotation;
  const MaybeError error = readAnnotation(GetParam().text, annotation);
  // Must be fatal: the next line dereferences the optional.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), GetParam().message);
}

// The offending key is reported in lower case while the annotation is echoed as written:
// "Colour=red" gives key "colour" but the quoted text keeps "Colour". An item without "=" counts
// as a key, so a bare "INT32" is the unknown key "int32", not a missing type. A blank name and an
// absent name have separate messages.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadAnnotationErrorTest,
    testing::Values(
        // Type and converted type names keep their case: lower case is unknown.
        ErrorCase{"name=id, type=int32", "unknown type \"int32\" in column annotation \"name=id, type=int32\""},
        ErrorCase{"name=s, type=BYTE_ARRAY, convertedtype=utf8",
                  "unknown converted type \"utf8\" in column annotation \"name=s, type=BYTE_ARRAY, "
                  "convertedtype=utf8\""},
        ErrorCase{"name=id, type=INT32, encoding=zip",
                  "unknown encoding \"zip\" in column annotation \"name=id, type=INT32, encoding=zip\""},
        ErrorCase{"name=id, type=INT32, Colour=red",
                  "unknown key \"colour\" in column annotation \"name=id, type=INT32, Colour=red\""},
        ErrorCase{"name=id, INT32", "unknown key \"int32\" in column annotation \"name=id, INT32\""},
        ErrorCase{"name= , type=INT32", "empty name in column annotation \"name= , type=INT32\""},
        ErrorCase{"type=INT32", "no name in column annotation \"type=INT32\""},
        ErrorCase{"name=id", "no type in column annotation \"name=id\""}));

}  // namespace
}  // namespace samplerows::parquet
