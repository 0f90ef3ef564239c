// The run log line and the fatal line on standard error: header, body,
// quoting of the type, and the time zone the header is shown in.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_test.h"

namespace samplerows::cli {
namespace {

using LogLineTest = CliTest;

// The 52 bytes are the 20-byte header, the 31 bytes of "INFO Running type=csv rows=1000" and one
// line feed.
TEST_F(LogLineTest, DefaultRunWritesOneFiftyTwoByteLine) {
  const RunResult result = run({});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(stderrLinesAre(result, {"INFO Running type=csv rows=1000"}));
  EXPECT_EQ(result.stderrBytes.size(), 52u);
}

// The amounts are the two ends of the signed 64-bit range. The type "x" is unknown, so each run
// ends after logging the amount, and the largest one can be tested without writing that many rows.
TEST_F(LogLineTest, ExtremeAmountsAreWrittenInFull) {
  const RunResult smallest = run({"-type", "x", "-amount", "-9223372036854775808"});
  EXPECT_TRUE(exitedWith(smallest, 1));
  EXPECT_TRUE(stderrLinesAre(
      smallest, {"INFO Running type=x rows=-9223372036854775808", "unknown type \"x\": use csv or parquet"}));
  const RunResult largest = run({"-type", "x", "-amount", "9223372036854775807"});
  EXPECT_TRUE(exitedWith(largest, 1));
  EXPECT_TRUE(stderrLinesAre(
      largest, {"INFO Running type=x rows=9223372036854775807", "unknown type \"x\": use csv or parquet"}));
}

struct TypeRendering {
  std::string name;
  std::string type;
  std::string logged;  // in the run log line
  std::string quoted;  // in the unknown-type line
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// reports instead of a dump of the struct.
void PrintTo(const TypeRendering& c, std::ostream* os) { *os << c.name; }

class TypeQuotingTest : public CliTest, public ::testing::WithParamInterface<TypeRendering> {};

// Each type here is unknown, so one run yields both renderings: the run line first, then the
// unknown-type line. The amount -3 must still show up in the log, and no output file may be left
// behind.
TEST_P(TypeQuotingTest, RendersTheTypeInBothLines) {
  const TypeRendering& c = GetParam();
  const RunResult result = run({"-type", c.type, "-amount", "-3"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(stderrLinesAre(
      result, {"INFO Running type=" + c.logged + " rows=-3", "unknown type " + c.quoted + ": use csv or parquet"}));
  EXPECT_TRUE(dir_.entries().empty());
}

const TypeRendering kTypeRenderings[] = {
    {"Empty", "", "\"\"", "\"\""},
    {"Space", "parquet file", "\"parquet file\"", "\"parquet file\""},
    {"Equals", "a=b", "\"a=b\"", "\"a=b\""},
    {"DoubleQuotes", "say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
    {"BackslashAlone", "C:\\out", "C:\\out", "\"C:\\\\out\""},
    {"BackslashWithSpace", "C:\\my out", "\"C:\\\\my out\"", "\"C:\\\\my out\""},
    {"Tab", "a\tb", "\"a\\tb\"", "\"a\\tb\""},
    {"Escape", "\x1b[0m", "\"\\x1b[0m\"", "\"\\x1b[0m\""},
    {"DeleteAndSpace", "\x7f ", "\"\\x7f \"", "\"\\x7f \""},
    {"DeleteAlone", "\x7f", "\x7f", "\"\\x7f\""},
    {"PrintableUnicode", "caf\xc3\xa9", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
    {"NoBreakSpace",
     "a\xc2\xa0"
     "b",
     "\"a\\u00a0b\"", "\"a\\u00a0b\""},
    {"C1Control", "\xc2\x80", "\"\\u0080\"", "\"\\u0080\""},
    {"ZeroWidthSpace", "\xe2\x80\x8b", "\"\\u200b\"", "\"\\u200b\""},
    {"InvalidByte", "\xff", "\"\\xff\"", "\"\\xff\""},
    {"TruncatedSequence", "\xc3(", "\"\\xc3(\"", "\"\\xc3(\""},
    {"EncodedSurrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\"", "\"\\xed\\xa0\\x80\""},
    {"PlaneFourteenTag", "\xf3\xa0\x80\x81", "\"\\U000e0001\"", "\"\\U000e0001\""},
    {"ReplacementCharacter", "\xef\xbf\xbd", "\"\xef\xbf\xbd\"", "\"\xef\xbf\xbd\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypeQuotingTest, ::testing::ValuesIn(kTypeRenderings), CaseName());

// The C library's own reading of a zone, as the oracle for the header.
std::tm civilTimeIn(const std::optional<std::string>& zone, std::time_t when) {
  // The value is copied because setenv may invalidate the pointer from getenv. The optional keeps
  // an unset TZ apart from one that is set but empty, so that the right state is restored.
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  // localtime_r need not look at TZ again by itself, so tzset has to follow each change of the
  // variable.
  if (zone) {
    ::setenv("TZ", zone->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  std::tm civil{};
  ::localtime_r(&when, &civil);
  // TZ belongs to the whole test process, so it is put back before returning; otherwise later
  // cases would run under this zone.
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  return civil;
}

// Compares just the fields that parseLogLines fills. localtime_r also sets the weekday, the day of
// the year and the daylight saving flag, which a parsed header lacks.
bool sameCivil(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The two zones are separate fields because the program and the C library may read the same TZ
// text differently, as with the rule text in the table below.
struct ZoneCase {
  std::string name;
  std::optional<std::string> tz;      // the program's TZ; unset when empty
  std::optional<std::string> oracle;  // the zone the C library must agree with; unset TZ when empty
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

class TimeZoneTest : public CliTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(TimeZoneTest, HeaderShowsLocalTimeOfTheChosenZone) {
  RunOptions options;
  // Erased first so that the Unset case really runs without TZ, even if the default environment
  // has one.
  options.environment.erase("TZ");
  if (GetParam().tz) options.environment["TZ"] = *GetParam().tz;
  const RunResult result = run({"-amount", "0"}, options);
  ASSERT_TRUE(exitedWith(result, 0));
  std::string problem;
  const auto lines = parseLogLines(result.stderrBytes, &problem);
  ASSERT_TRUE(lines) << problem;
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ(lines->front().body, "INFO Running type=csv rows=0");

  // The header has whole seconds and the exact moment of logging is unknown, so every second from
  // the start to the end of the run is tried. For a run from 12:00:04 to 12:00:05 either time is
  // accepted.
  bool matched = false;
  for (std::time_t when = runStarted_; when <= runEnded_ && !matched; ++when) {
    matched = sameCivil(lines->front().civil, civilTimeIn(GetParam().oracle, when));
  }
  EXPECT_TRUE(matched) << "header " << result.stderrBytes.substr(0, 19) << " is not the time in "
                       << GetParam().oracle.value_or("the system zone") << " during the run";
}

// Values that name no loadable zone are expected to give UTC. The C library would accept the rule
// text as a zone of its own, so that case names UTC0 as its oracle instead of repeating the text.
const ZoneCase kZoneCases[] = {
    {"Berlin", "Europe/Berlin", "Europe/Berlin"},
    {"BerlinWithColon", ":Europe/Berlin", "Europe/Berlin"},
    {"HalfHourOffset", "Asia/Kolkata", "Asia/Kolkata"},
    {"NegativeHalfHourOffset", "America/St_Johns", "America/St_Johns"},
    {"AbsolutePath", "/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
    {"Utc", "UTC", "UTC0"},
    {"Empty", "", "UTC0"},
    {"ColonAlone", ":", "UTC0"},
    {"NoSuchZone", "No/Such_Zone", "UTC0"},
    {"NoSuchPath", "/nonexistent/zone", "UTC0"},
    {"RuleTextIsNoZone", "CET-1CEST,M3.5.0,M10.5.0/3", "UTC0"},
    {"Unset", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Zones, TimeZoneTest, ::testing::ValuesIn(kZoneCases), CaseName());

// Two runs a moment apart, one in UTC and one in Berlin, differ by Berlin's
// offset of that moment: one or two hours.
TEST_F(LogLineTest, BerlinIsOneOrTwoHoursAheadOfUtc) {
  RunOptions berlin;
  berlin.environment["TZ"] = "Europe/Berlin";
  const RunResult inUtc = run({"-amount", "0"});
  const RunResult inBerlin = run({"-amount", "0"}, berlin);
  std::string problem;
  const auto utcLines = parseLogLines(inUtc.stderrBytes, &problem);
  const auto berlinLines = parseLogLines(inBerlin.stderrBytes, &problem);
  ASSERT_TRUE(utcLines && berlinLines) << problem;
  // Reading both local times as UTC leaves only their offset: 13:00:00 in Berlin against 12:00:00
  // in UTC gives 3600. The date is part of the value, so a run around midnight works too.
  const std::time_t difference = civilAsUtc(berlinLines->front().civil) - civilAsUtc(utcLines->front().civil);
  // The second run may start a second or two after the first.
  const bool oneHour = difference >= 3600 && difference <= 3603;
  // The three seconds of slack only go upwards because the Berlin run is the later one.
  const bool twoHours = difference >= 7200 && difference <= 7203;
  EXPECT_TRUE(oneHour || twoHours) << "difference " << difference << " s";
}

}  // namespace
}  // namespace samplerows::cli
