/*
 * Tests option parsing through a small command with one text and one integer option. Tables of
 * argument lists run through a fresh CommandFlags per case, so no value stored by one case reaches
 * the next, and the outcome, diagnostics and stored values are compared. The later tests call
 * parseOrExit, which ends the process on help or failure, so those runs are death tests in a child
 * process.
 */
#include "platform/flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace samplerows {
namespace {

using namespace std::string_view_literals;

// Options stand in name order, amount before type, although CommandFlags defines type first. The
// first line is 15 bytes with its line feed, and UsageShowsArgumentZeroUnchanged cuts off exactly
// that many.
constexpr std::string_view kUsage =
    "Usage of prog:\n"
    "  -amount int\n"
    "    \t (default 1000)\n"
    "  -type string\n"
    "    \t (default \"csv\")\n";

// The command's own option set.
struct CommandFlags {
  explicit CommandFlags(std::string programName = "prog") : set(std::move(programName)) {
    type = set.defineString("type", "csv", "");
    amount = set.defineInt("amount", 1000, "");
  }
  FlagSet::Result parse(std::vector<std::string_view> arguments) { return set.parse(arguments); }

  FlagSet set;
  // Obtained before any parse and read after it, so it has to stay valid while the parse stores
  // the value.
  std::string* type;
  std::int64_t* amount;
};

// Both expected values are given in full, so a case also shows that an option it does not set
// keeps its default.
struct RunCase {
  std::vector<std::string_view> arguments;
  std::string_view type;
  std::int64_t amount;
};

// A repeated option keeps its last value, and only the first '=' splits name from value. In
// {"-type", "-amount", "5"} the text "-amount" is consumed as the type, which leaves "5" as the
// first non-option; parsing stops there and amount stays 1000.
const RunCase kRunCases[] = {
    {{}, "csv", 1000},
    {{"-type", "parquet", "-amount", "5"}, "parquet", 5},
    {{"--type=parquet", "--amount=5"}, "parquet", 5},
    {{"-type=parquet", "--amount", "5"}, "parquet", 5},
    {{"-amount", "10", "-amount", "20"}, "csv", 20},
    {{"-type", "json", "-type=parquet"}, "parquet", 1000},
    {{"-type="}, "", 1000},
    {{"-type=a=b"}, "a=b", 1000},
    {{"-type", "CSV"}, "CSV", 1000},
    // A value taken from the next argument may look like anything.
    {{"-type", "-amount", "5"}, "-amount", 1000},
    {{"-type", "-h"}, "-h", 1000},
    {{"-type", "--"}, "--", 1000},
    {{"-type", ""}, "", 1000},
    {{"-type", "-", "-amount", "7"}, "-", 7},
    {{"-amount", "-5"}, "csv", -5},
    {{"-amount=-0x10"}, "csv", -16},
    {{"-amount", "-9223372036854775808"}, "csv", INT64_MIN},
    // Parsing stops at the first non-option; the rest is never read.
    {{"out.csv", "-type", "parquet"}, "csv", 1000},
    {{"--", "-type", "parquet"}, "csv", 1000},
    {{"-", "-type", "parquet"}, "csv", 1000},
    {{"", "-type", "parquet"}, "csv", 1000},
    {{"out", "-h"}, "csv", 1000},
    {{"-amount", "3", "x", "-bogus"}, "csv", 3},
    {{"-amount", "3", "--", "-bogus"}, "csv", 3},
};

TEST(FlagsTest, ParsesRuns) {
  for (const RunCase& c : kRunCases) {
    CommandFlags flags;
    const FlagSet::Result result = flags.parse(c.arguments);
    // Brackets around each argument keep empty ones and embedded spaces visible in a failure
    // report.
    std::string shown;
    for (std::string_view a : c.arguments) shown.append(" [").append(a).append("]");
    EXPECT_EQ(result.outcome, FlagSet::Outcome::kParsed) << shown << "\n" << result.diagnostics;
    EXPECT_EQ(result.diagnostics, "") << shown;
    EXPECT_EQ(*flags.type, c.type) << shown;
    EXPECT_EQ(*flags.amount, c.amount) << shown;
  }
}

struct FailureCase {
  std::vector<std::string_view> arguments;
  std::string_view message;
};

// The first fault ends the parse, so "-bogus" before "-h" fails instead of giving help. Messages
// about a known or unknown option show one dash even when two were typed, while syntax errors
// repeat the argument as it came. Rejected values are escaped: the byte 0xFF appears as the four
// characters \xff.
const FailureCase kFailureCases[] = {
    {{"-type"}, "flag needs an argument: -type"},
    {{"-amount", "5", "--amount"}, "flag needs an argument: -amount"},
    {{"-x"}, "flag provided but not defined: -x"},
    {{"--x=1"}, "flag provided but not defined: -x"},
    {{"-Type", "csv"}, "flag provided but not defined: -Type"},
    {{"-types=csv"}, "flag provided but not defined: -types"},
    {{"-bogus", "-h"}, "flag provided but not defined: -bogus"},
    {{"---type"}, "bad flag syntax: ---type"},
    {{"-=x"}, "bad flag syntax: -=x"},
    {{"-="}, "bad flag syntax: -="},
    {{"--=x"}, "bad flag syntax: --=x"},
    {{"---"}, "bad flag syntax: ---"},
    {{"-amount="}, R"(invalid value "" for flag -amount: parse error)"},
    {{"-amount", "1.5"}, R"(invalid value "1.5" for flag -amount: parse error)"},
    {{"-amount", " 5"}, R"(invalid value " 5" for flag -amount: parse error)"},
    {{"--amount=1_"}, R"(invalid value "1_" for flag -amount: parse error)"},
    {{"-amount", "9223372036854775808"}, R"(invalid value "9223372036854775808" for flag -amount: value out of range)"},
    {{"-amount=99999999999999999999_"},
     R"(invalid value "99999999999999999999_" for flag -amount: value out of range)"},
    {{"-amount", "\xff\t\"x\""}, R"(invalid value "\xff\t\"x\"" for flag -amount: parse error)"},
    {{"-amount", "-type"}, R"(invalid value "-type" for flag -amount: parse error)"},
};

TEST(FlagsTest, FailsWithMessageThenUsage) {
  for (const FailureCase& c : kFailureCases) {
    CommandFlags flags;
    const FlagSet::Result result = flags.parse(c.arguments);
    EXPECT_EQ(result.outcome, FlagSet::Outcome::kFailed) << c.message;
    EXPECT_EQ(result.diagnostics, std::string(c.message) + "\n" + std::string(kUsage));
  }
}

TEST(FlagsTest, AnswersHelpWithUsageAlone) {
  // Help wins over whatever follows it: "-bogus" and the "-type" without a value are not reached.
  // A value attached to the help option, as in "-help=yes", makes no difference.
  const std::vector<std::vector<std::string_view>> helpForms = {
      {"-h"},          {"--h"}, {"-help"}, {"--help"}, {"-help=yes"}, {"--h="}, {"-amount", "5", "-h", "-bogus"},
      {"-h", "-type"},
  };
  for (const auto& arguments : helpForms) {
    CommandFlags flags;
    const FlagSet::Result result = flags.parse(arguments);
    EXPECT_EQ(result.outcome, FlagSet::Outcome::kHelp) << arguments[0];
    EXPECT_EQ(result.diagnostics, kUsage) << arguments[0];
  }
}

TEST(FlagsTest, UsageShowsArgumentZeroUnchanged) {
  for (const std::string programName : {"./samplerows", "../build/release/samplerows", "/opt/tools/samplerows", ""}) {
    CommandFlags flags(programName);
    EXPECT_EQ(flags.set.usage(), "Usage of " + programName + ":\n" + std::string(kUsage.substr(15)));
  }
}

TEST(FlagsTest, UsageListsOptionsByByteOrderAndLeavesOutZeroDefaults) {
  FlagSet set("p");
  set.defineString("b", "say \"hi\"\n", "the b text");
  set.defineInt("a", -3, "first line\nsecond line");
  set.defineString("B", "", "");
  set.defineInt("zero", 0, "nothing");
  // Byte order puts "B" (0x42) before "a" (0x61). A further line of a description gets the same
  // indent, and the default follows the last one.
  EXPECT_EQ(set.usage(),
            "Usage of p:\n"
            "  -B string\n"
            "    \t\n"
            "  -a int\n"
            "    \tfirst line\n"
            "    \tsecond line (default -3)\n"
            "  -b string\n"
            "    \tthe b text (default \"say \\\"hi\\\"\\n\")\n"
            "  -zero int\n"
            "    \tnothing\n");
}

TEST(FlagsTest, ParseOrExitReturnsAfterSuccess) {
  CommandFlags flags;
  char arg0[] = "prog";
  char arg1[] = "-type=parquet";
  char arg2[] = "-amount";
  char arg3[] = "0x_10";
  // The count passed below is 4: it includes the program name but not the closing null pointer.
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  flags.set.parseOrExit(4, argv);
  EXPECT_EQ(*flags.type, "parquet");
  EXPECT_EQ(*flags.amount, 16);
}

// Runs parseOrExit on the arguments (argument 0 is "prog").
void parseOrExit(std::vector<std::string> arguments) {
  CommandFlags flags;
  std::vector<char*> argv;
  std::string programName = "prog";
  argv.push_back(programName.data());
  // The loop variable must be a reference: argv keeps pointers into these strings, and a copy
  // would be gone after its iteration.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  flags.set.parseOrExit(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(FlagsDeathTest, HelpExitsZeroWithUsage) {
  EXPECT_EXIT(parseOrExit({"-help"}), ::testing::ExitedWithCode(0), "^Usage of prog:\n  -amount int\n");
}

TEST(FlagsDeathTest, FailureExitsTwoWithMessageAndUsage) {
  EXPECT_EXIT(parseOrExit({"-x", "-h"}), ::testing::ExitedWithCode(2),
              "^flag provided but not defined: -x\nUsage of prog:\n");
}

TEST(FlagsDeathTest, UnwritableStandardErrorKeepsTheStatus) {
  EXPECT_EXIT(
      {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full >= 0) ::dup2(full, STDERR_FILENO);
        parseOrExit({"-x"});
      },
      ::testing::ExitedWithCode(2), "");
}

// With the read end closed, writing the usage raises SIGPIPE. Ignored, it would only make the
// write fail with EPIPE; blocked, it would stay pending. The child can die by the signal only if
// parseOrExit undoes both settings.
TEST(FlagsDeathTest, BrokenPipeOnStandardErrorDiesBySigpipeEvenWhenIgnored) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (::pipe(ends) == 0) {
          ::close(ends[0]);
          ::dup2(ends[1], STDERR_FILENO);
        }
        ::signal(SIGPIPE, SIG_IGN);
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        ::sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
        parseOrExit({"-h"});
      },
      ::testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
}  // namespace samplerows
