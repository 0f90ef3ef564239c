// The command line as a user types it: option syntax, amount syntax, the
// parser's messages and usage text, help, and which run each line gives.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "cli/parquet_artifacts.h"

namespace samplerows::cli {
namespace {

// One command line that the option parser must reject. The message is the first line on standard
// error without its line feed; the test adds that and the usage text.
struct ParseFailure {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

// Lets GoogleTest report a failing case by its name rather than by the bytes of the struct.
void PrintTo(const ParseFailure& c, std::ostream* os) { *os << c.name; }

class OptionErrorTest : public CliTest, public ::testing::WithParamInterface<ParseFailure> {};

// A rejected command line ends the program before any run starts. The exit code is 2, as opposed
// to 1 for an unknown type, which is only found after parsing.
TEST_P(OptionErrorTest, PrintsMessageAndUsageAndExitsTwo) {
  const RunResult result = run(GetParam().args);
  EXPECT_TRUE(exitedWith(result, 2));
  // The whole of standard error is compared, so a run log line before or after the message would
  // fail the case.
  EXPECT_EQ(result.stderrBytes, GetParam().message + "\n" + usageText(binaryPath()));
  EXPECT_TRUE(dir_.entries().empty());
}

// Messages show a flag with one dash and without its value, however it was typed: --x=1 is
// reported as -x. Bad syntax is the exception and repeats the argument whole. A bad amount is
// quoted with the same escapes as an unknown type. "Parse error" means the text is no integer: 08
// fails because a leading 0 selects base 8. "Value out of range" means it does not fit a signed
// 64-bit integer, so 9223372036854775808, one above the maximum, fails this way. Twenty nines with
// a trailing underscore break both rules, and the range error is the one reported.
const ParseFailure kParseFailures[] = {
    {"TypeWithoutValue", {"-type"}, "flag needs an argument: -type"},
    {"AmountWithoutValue", {"-amount"}, "flag needs an argument: -amount"},
    {"TwoDashTypeWithoutValue", {"--type"}, "flag needs an argument: -type"},
    {"UnknownFlag", {"-x"}, "flag provided but not defined: -x"},
    {"UnknownFlagTwoDashesWithValue", {"--x=1"}, "flag provided but not defined: -x"},
    {"NamesAreCaseSensitive", {"-Type", "csv"}, "flag provided but not defined: -Type"},
    {"UnknownFlagBeforeHelp", {"-bogus", "-h"}, "flag provided but not defined: -bogus"},
    {"UnknownFlagAfterGoodOnes", {"-type", "parquet", "-amount", "5", "-y"}, "flag provided but not defined: -y"},
    {"ThreeDashes", {"---type"}, "bad flag syntax: ---type"},
    {"DashEqualsValue", {"-=x"}, "bad flag syntax: -=x"},
    {"DashEquals", {"-="}, "bad flag syntax: -="},
    {"TwoDashesEquals", {"--=csv"}, "bad flag syntax: --=csv"},
    {"EmptyAmount", {"-amount="}, "invalid value \"\" for flag -amount: parse error"},
    {"EmptyAmountArgument", {"-amount", ""}, "invalid value \"\" for flag -amount: parse error"},
    {"OctalDigitEight", {"-amount", "08"}, "invalid value \"08\" for flag -amount: parse error"},
    {"HexPrefixAlone", {"-amount", "0x"}, "invalid value \"0x\" for flag -amount: parse error"},
    {"BinaryPrefixAlone", {"-amount", "0b"}, "invalid value \"0b\" for flag -amount: parse error"},
    {"BinaryDigitTwo", {"-amount", "0b102"}, "invalid value \"0b102\" for flag -amount: parse error"},
    {"TwoSigns", {"-amount", "+-5"}, "invalid value \"+-5\" for flag -amount: parse error"},
    {"SignAlone", {"-amount", "-"}, "invalid value \"-\" for flag -amount: parse error"},
    {"Fraction", {"-amount", "1.5"}, "invalid value \"1.5\" for flag -amount: parse error"},
    {"Exponent", {"-amount", "1e3"}, "invalid value \"1e3\" for flag -amount: parse error"},
    {"Letters", {"-amount", "abc"}, "invalid value \"abc\" for flag -amount: parse error"},
    {"LeadingSpace", {"-amount", " 5"}, "invalid value \" 5\" for flag -amount: parse error"},
    {"UnderscoreFirst", {"-amount", "_5"}, "invalid value \"_5\" for flag -amount: parse error"},
    {"UnderscoreLast", {"-amount", "5_"}, "invalid value \"5_\" for flag -amount: parse error"},
    {"UnderscoreDoubled", {"-amount", "1__0"}, "invalid value \"1__0\" for flag -amount: parse error"},
    {"UnderscoreAfterSign", {"-amount", "-_5"}, "invalid value \"-_5\" for flag -amount: parse error"},
    {"UnderscoreAfterPrefixOnly", {"-amount", "0x_"}, "invalid value \"0x_\" for flag -amount: parse error"},
    {"AmountTakesNextOption", {"--amount", "--type"}, "invalid value \"--type\" for flag -amount: parse error"},
    {"LastAmountIsChecked", {"-amount", "1", "-amount", "x"}, "invalid value \"x\" for flag -amount: parse error"},
    {"TwoToTheSixtyThree",
     {"-amount", "9223372036854775808"},
     "invalid value \"9223372036854775808\" for flag -amount: value out of range"},
    {"BelowMinusTwoToTheSixtyThree",
     {"-amount", "-9223372036854775809"},
     "invalid value \"-9223372036854775809\" for flag -amount: value out of range"},
    {"HexTwoToTheSixtyThree",
     {"-amount", "0x8000000000000000"},
     "invalid value \"0x8000000000000000\" for flag -amount: value out of range"},
    {"BeyondSixtyFourBits",
     {"-amount", "18446744073709551616"},
     "invalid value \"18446744073709551616\" for flag -amount: value out of range"},
    {"OverflowWinsOverBadUnderscore",
     {"-amount", "99999999999999999999_"},
     "invalid value \"99999999999999999999_\" for flag -amount: value out of range"},
    {"QuotesTab", {"-amount", "a\tb"}, "invalid value \"a\\tb\" for flag -amount: parse error"},
    {"QuotesQuoteAndBackslash", {"-amount", "\"\\"}, "invalid value \"\\\"\\\\\" for flag -amount: parse error"},
    {"QuotesInvalidUtf8", {"-amount", "\xff"}, "invalid value \"\\xff\" for flag -amount: parse error"},
    {"QuotesDelete", {"-amount", "\x7f"}, "invalid value \"\\x7f\" for flag -amount: parse error"},
    {"QuotesEscape", {"-amount", "\x1b[0m"}, "invalid value \"\\x1b[0m\" for flag -amount: parse error"},
    {"KeepsPrintableUnicode",
     {"-amount", "caf\xc3\xa9"},
     "invalid value \"caf\xc3\xa9\" for flag -amount: parse error"},
    {"QuotesNoBreakSpace",
     {"-amount",
      "a\xc2\xa0"
      "b"},
     "invalid value \"a\\u00a0b\" for flag -amount: parse error"},
    {"QuotesPlaneFourteen",
     {"-amount", "\xf3\xa0\x80\x81"},
     "invalid value \"\\U000e0001\" for flag -amount: parse error"},
};

// Supplies the parameters; the TEST_P body above runs once for each table entry.
INSTANTIATE_TEST_SUITE_P(Cases, OptionErrorTest, ::testing::ValuesIn(kParseFailures), CaseName());

// A command line that must end in the usage text. There is no expected message, since the output
// is the same for each request.
struct HelpRequest {
  std::string name;
  std::vector<std::string> args;
};

void PrintTo(const HelpRequest& c, std::ostream* os) { *os << c.name; }

class HelpTest : public CliTest, public ::testing::WithParamInterface<HelpRequest> {};

// Help that was asked for exits with 0, while the same usage text after a parse error comes with
// 2. The exact comparison also proves that no message line precedes it and that no run was logged.
TEST_P(HelpTest, PrintsOnlyUsageAndExitsZero) {
  const RunResult result = run(GetParam().args);
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stderrBytes, usageText(binaryPath()));
  EXPECT_TRUE(dir_.entries().empty());
}

// Arguments are read from left to right and the first help flag ends the reading. In "-amount 5 -h
// -bogus" the unknown flag is never reached, and in "-h -amount x" the bad amount is never parsed.
// The reverse order, "-bogus -h", is an error and stands in the table above. A value attached to a
// help flag makes no difference.
const HelpRequest kHelpRequests[] = {
    {"H", {"-h"}},
    {"TwoDashH", {"--h"}},
    {"Help", {"-help"}},
    {"TwoDashHelp", {"--help"}},
    {"HelpWithValue", {"-help=yes"}},
    {"TwoDashHWithEmptyValue", {"--h="}},
    {"AfterOptionsLaterOnesUnread", {"-amount", "5", "-h", "-bogus"}},
    {"BeforeBadAmount", {"-h", "-amount", "x"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HelpTest, ::testing::ValuesIn(kHelpRequests), CaseName());

// The usage header shows argument 0 exactly as the process received it.
class UsageHeaderTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

// Both ways to reach the usage text are tried with the same argument 0. The expected text is built
// from the parameter and not from binaryPath(), which would be wrong as soon as the two differ.
TEST_P(UsageHeaderTest, ShowsArgumentZeroUnchanged) {
  RunOptions options;
  options.argv0 = GetParam();
  const RunResult help = run({"-h"}, options);
  EXPECT_TRUE(exitedWith(help, 0));
  EXPECT_EQ(help.stderrBytes, usageText(GetParam()));

  // The options are reused, so the failing run gets the same argument 0 as the help run.
  const RunResult failure = run({"-nope"}, options);
  EXPECT_TRUE(exitedWith(failure, 2));
  EXPECT_EQ(failure.stderrBytes, "flag provided but not defined: -nope\n" + usageText(GetParam()));
}

// The names cover a bare name, a relative path, the configured binary path and a path with a
// space, which must appear without quotes or escapes.
INSTANTIATE_TEST_SUITE_P(Names, UsageHeaderTest,
                         ::testing::Values("samplerows", "./build/samplerows", std::string(SAMPLEROWS_BINARY),
                                           "my tools/samplerows", ""));

// Selects the set of checks in the switch below: the exit code, the log lines and the files left
// in the directory.
enum class Output { kCsv, kParquet, kUnknownType };

// A command line that parses, with the run it must lead to. The type is given in up to two
// renderings because the run line and the unknown-type line quote differently: json is logged bare
// but reported as "json" in quotes.
struct RunCase {
  std::string name;
  std::vector<std::string> args;
  std::string loggedType;  // as the log line renders it
  // The parsed amount with its sign, as logged. It has 64 bits because the table goes to both ends
  // of that range.
  std::int64_t rows;
  Output output;
  // The default lets the CSV and Parquet entries leave this out; only the kUnknownType branch
  // reads it.
  std::string quotedType = {};  // as the unknown-type line renders it
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class OptionRunTest : public CliTest, public ::testing::WithParamInterface<RunCase> {};

// The log line proves what the parser understood, and the output file proves that the run acted on
// it. The log body is built before the switch because all three outcomes start with the same line.
TEST_P(OptionRunTest, RunsWithTheParsedTypeAndAmount) {
  const RunCase& c = GetParam();
  const RunResult result = run(c.args);
  const std::string logBody = runLogBody(c.loggedType, c.rows);
  switch (c.output) {
    case Output::kCsv:
      EXPECT_TRUE(exitedWith(result, 0));
      EXPECT_TRUE(stderrLinesAre(result, {logBody}));
      EXPECT_EQ(dir_.entries(), std::vector<std::string>{"output.csv"});
      // The full expected text is built in memory, so entries of this kind need amounts that are
      // small or negative. For -5 both the file and the expected text are empty.
      EXPECT_EQ(readFile(dir_ / "output.csv"), csvRows(c.rows));
      break;
    case Output::kParquet:
      EXPECT_TRUE(exitedWith(result, 0));
      EXPECT_TRUE(stderrLinesAre(result, {logBody}));
      // This must be an ASSERT and must come first: keepParquetArtifact moves the file out of the
      // directory, and without the file it would throw.
      ASSERT_EQ(dir_.entries(), std::vector<std::string>{"output.parquet"});
      keepParquetArtifact(dir_ / "output.parquet", singleRowGroupExpectation(c.rows));
      break;
    case Output::kUnknownType:
      EXPECT_TRUE(exitedWith(result, 1));
      // The run is logged before the type is rejected, so two lines are expected, and the
      // directory must stay empty.
      EXPECT_TRUE(stderrLinesAre(result, {logBody, "unknown type " + c.quotedType + ": use csv or parquet"}));
      EXPECT_TRUE(dir_.entries().empty());
      break;
  }
}

// A prefix selects the base: 010 is 8, 0x1f is 31, 0b101 is 5, and 0o17 and 0_17 are both 15. When
// an option is repeated, the last one counts. Parsing stops at the first argument that is not an
// option, so "out.csv -type parquet" still writes 1000 CSV rows. An option that needs a value
// takes the next argument even if it starts with a dash: in "-type -amount 5" the type is
// "-amount", the 5 ends parsing, and the amount stays 1000. The largest amounts use an unknown
// type so that no rows are written.
const RunCase kRunCases[] = {
    {"NoArguments", {}, "csv", 1000, Output::kCsv},
    {"ParquetOneDash", {"-type", "parquet", "-amount", "5"}, "parquet", 5, Output::kParquet},
    {"ParquetTwoDashesEquals", {"--type=parquet", "--amount=5"}, "parquet", 5, Output::kParquet},
    {"ParquetMixed", {"-type=parquet", "--amount", "5"}, "parquet", 5, Output::kParquet},
    {"LastAmountWins", {"-amount", "10", "-amount", "20"}, "csv", 20, Output::kCsv},
    {"LastTypeWins", {"-type", "parquet", "-type", "csv", "-amount", "2"}, "csv", 2, Output::kCsv},
    {"ExplicitCsv", {"-type", "csv", "-amount", "3"}, "csv", 3, Output::kCsv},
    {"EmptyType", {"-type="}, "\"\"", 1000, Output::kUnknownType, "\"\""},
    {"EmptyTypeArgument", {"-type", ""}, "\"\"", 1000, Output::kUnknownType, "\"\""},
    {"UpperCaseCsv", {"-type", "CSV"}, "CSV", 1000, Output::kUnknownType, "\"CSV\""},
    {"Json", {"-type", "json"}, "json", 1000, Output::kUnknownType, "\"json\""},
    {"CsvWithSpace", {"-type", "csv "}, "\"csv \"", 1000, Output::kUnknownType, "\"csv \""},
    {"TypeWithEquals", {"-type=a=b"}, "\"a=b\"", 1000, Output::kUnknownType, "\"a=b\""},
    {"TypeTakesDashedValue", {"-type", "-amount", "5"}, "-amount", 1000, Output::kUnknownType, "\"-amount\""},
    {"TypeTakesHelpFlag", {"-type", "-h"}, "-h", 1000, Output::kUnknownType, "\"-h\""},
    {"StopsAtNonOption", {"out.csv", "-type", "parquet"}, "csv", 1000, Output::kCsv},
    {"StopsAtDoubleDash", {"--", "-type", "parquet"}, "csv", 1000, Output::kCsv},
    {"StopsAtLoneDash", {"-", "-type", "parquet"}, "csv", 1000, Output::kCsv},
    {"StopsAtEmptyArgument", {"", "-type", "parquet"}, "csv", 1000, Output::kCsv},
    {"StopsBeforeHelp", {"out", "-h"}, "csv", 1000, Output::kCsv},
    {"StopsAfterOptions", {"-amount", "2", "--", "-bogus"}, "csv", 2, Output::kCsv},
    {"NegativeAmount", {"-amount", "-5"}, "csv", -5, Output::kCsv},
    {"Octal", {"-amount", "010"}, "csv", 8, Output::kCsv},
    {"HexLower", {"-amount", "0x1f"}, "csv", 31, Output::kCsv},
    {"HexUpper", {"-amount", "0X1F"}, "csv", 31, Output::kCsv},
    {"Binary", {"-amount", "0b101"}, "csv", 5, Output::kCsv},
    {"BinaryUpper", {"-amount", "0B101"}, "csv", 5, Output::kCsv},
    {"OctalPrefix", {"-amount", "0o17"}, "csv", 15, Output::kCsv},
    {"OctalPrefixUpper", {"-amount", "0O17"}, "csv", 15, Output::kCsv},
    {"Underscores", {"-amount", "1_000"}, "csv", 1000, Output::kCsv},
    {"UnderscoreAfterPrefix", {"-amount", "0x_1f"}, "csv", 31, Output::kCsv},
    {"UnderscoreAfterOctalZero", {"-amount", "0_17"}, "csv", 15, Output::kCsv},
    {"PlusSign", {"-amount", "+5"}, "csv", 5, Output::kCsv},
    {"MinusZero", {"-amount", "-0"}, "csv", 0, Output::kCsv},
    {"Zero", {"-amount", "0"}, "csv", 0, Output::kCsv},
    {"SmallestAmount", {"-amount", "-9223372036854775808"}, "csv", INT64_MIN, Output::kCsv},
    {"LargestAmount",
     {"-type", "none", "-amount", "9223372036854775807"},
     "none",
     INT64_MAX,
     Output::kUnknownType,
     "\"none\""},
    {"LargestAmountInHex",
     {"-type", "none", "-amount", "0x7fff_ffff_ffff_ffff"},
     "none",
     INT64_MAX,
     Output::kUnknownType,
     "\"none\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionRunTest, ::testing::ValuesIn(kRunCases), CaseName());

}  // namespace
}  // namespace samplerows::cli
