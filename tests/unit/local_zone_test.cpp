#include "platform/local_zone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace samplerows {
namespace {

namespace fs = std::filesystem;

// The offset from UTC, in seconds, that the zone has at a UTC date and time.
std::int64_t offsetAt(const cctz::time_zone& zone, const cctz::civil_second& utc) {
  return zone.lookup(cctz::convert(utc, cctz::utc_time_zone())).offset;
}

const cctz::civil_second kWinter2024(2024, 1, 15, 12, 0, 0);
const cctz::civil_second kSummer2024(2024, 7, 15, 12, 0, 0);
// Far beyond the last transition of any zone file: only the footer rule can decide.
const cctz::civil_second kWinter2300(2300, 1, 15, 12, 0, 0);
const cctz::civil_second kSummer2300(2300, 7, 15, 12, 0, 0);

void appendBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

struct LocalTimeType {
  std::int32_t offset;
  bool daylight;
  std::string abbreviation;
};
struct Transition {
  std::int64_t at;  // seconds since the epoch
  std::uint8_t type;
};

// A version 2 TZif file: the same data in the 32-bit and the 64-bit block,
// then the footer rule.
std::string tzifFile(const std::vector<LocalTimeType>& types, const std::vector<Transition>& transitions,
                     const std::string& footerRule) {
  std::string abbreviations;
  std::vector<std::size_t> abbreviationIndex;
  for (const LocalTimeType& type : types) {
    abbreviationIndex.push_back(abbreviations.size());
    abbreviations.append(type.abbreviation).push_back('\0');
  }
  const auto block = [&](std::string& out, int timeBytes) {
    out.append("TZif2");
    out.append(15, '\0');
    const std::uint64_t counts[] = {0, 0, 0, transitions.size(), types.size(), abbreviations.size()};
    for (const std::uint64_t count : counts) appendBigEndian(out, count, 4);
    for (const Transition& transition : transitions) {
      appendBigEndian(out, static_cast<std::uint64_t>(transition.at), timeBytes);
    }
    for (const Transition& transition : transitions) out.push_back(static_cast<char>(transition.type));
    for (std::size_t i = 0; i < types.size(); ++i) {
      appendBigEndian(out, static_cast<std::uint32_t>(types[i].offset), 4);
      out.push_back(types[i].daylight ? '\1' : '\0');
      out.push_back(static_cast<char>(abbreviationIndex[i]));
    }
    out.append(abbreviations);
  };
  std::string file;
  block(file, 4);
  block(file, 8);
  file.append("\n").append(footerRule).append("\n");
  return file;
}

std::int64_t unixTime(const cctz::civil_second& utc) {
  return cctz::convert(utc, cctz::utc_time_zone()).time_since_epoch().count();
}

const std::string kCentralEuropeRule = "CET-1CEST,M3.5.0,M10.5.0/3";
// Central European time with the transitions of 1980 only; the footer rule decides every later year.
const std::string kCentralEurope = tzifFile(
    {{3600, false, "CET"}, {7200, true, "CEST"}},
    {{unixTime(cctz::civil_second(1980, 3, 30, 1, 0, 0)), 1}, {unixTime(cctz::civil_second(1980, 10, 26, 1, 0, 0)), 0}},
    kCentralEuropeRule);

// A zone of one fixed offset, whole hours east of UTC.
std::string fixedZoneFile(int hours) {
  const std::string name = "+0" + std::to_string(hours);
  return tzifFile({{hours * 3600, false, name}}, {{unixTime(cctz::civil_second(1980, 1, 1, 0, 0, 0)), 0}},
                  "<" + name + ">-" + std::to_string(hours));
}

class LocalZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // cctz remembers every path it was asked for, loaded or not: each test gets fresh paths.
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("samplerows-zone-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) const {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

bool isUtc(const cctz::time_zone& zone) { return zone == cctz::utc_time_zone(); }

bool hasSystemZone(const char* name) { return fs::exists(fs::path("/usr/share/zoneinfo") / name); }

TEST_F(LocalZoneTest, UnsetTzLoadsTheLocaltimeFile) {
  const std::string localtime = write("localtime", kCentralEurope);
  const ZoneFiles files{localtime, {}};
  const cctz::time_zone zone = chooseZone(nullptr, files);
  EXPECT_EQ(offsetAt(zone, kWinter2024), 3600);
  EXPECT_EQ(offsetAt(zone, kSummer2024), 7200);
}

TEST_F(LocalZoneTest, UnsetTzGivesUtcWhenTheLocaltimeFileDoesNotLoad) {
  const std::string notTzif = write("not-tzif", "TZ=Europe/Berlin\n");
  const std::string missing = path("missing");
  for (const std::string& localtime : {notTzif, missing}) {
    const ZoneFiles files{localtime, {}};
    EXPECT_TRUE(isUtc(chooseZone(nullptr, files))) << localtime;
  }
}

TEST_F(LocalZoneTest, UnsetTzFollowsTheSystemLocaltimeFile) {
  const std::optional<cctz::time_zone> system = loadZoneFile("/etc/localtime");
  const cctz::time_zone chosen = chooseZone(nullptr);
  if (!system) {
    EXPECT_TRUE(isUtc(chosen));
    return;
  }
  for (const auto& at : {kWinter2024, kSummer2024, kWinter2300, kSummer2300}) {
    EXPECT_EQ(offsetAt(chosen, at), offsetAt(*system, at));
  }
}

// Values that name no loadable zone file and so give UTC, silently.
TEST_F(LocalZoneTest, ValuesThatGiveUtc) {
  const std::string notTzif = write("plain.txt", "Europe/Berlin\n");
  const std::string truncated = write("truncated", kCentralEurope.substr(0, 50));
  const std::string empty = write("empty", "");
  const std::string values[] = {
      "",
      ":",
      "UTC",
      ":UTC",
      "No/Such_Zone",
      "EST5EDT,M3.2.0,M11.1.0",      // a rule text names no file
      "CET-1CEST,M3.5.0,M10.5.0/3",  // likewise
      "<+03>-3",
      "Fixed/UTC+01:00:00",  // cctz's own fixed-offset names never apply
      "libc:Europe/Berlin",  // nor its libc: names
      "::Europe/Berlin",     // only one colon is dropped
      notTzif,
      truncated,
      empty,
      dir_.string(),  // a directory
      path("missing"),
  };
  for (const std::string& value : values) {
    EXPECT_TRUE(isUtc(chooseZone(value.c_str()))) << "TZ=" << value;
  }
}

TEST_F(LocalZoneTest, AbsolutePathLoadsThatFile) {
  const std::string file = write("zones/Central", kCentralEurope);
  for (const std::string& value : {file, ":" + file}) {
    const cctz::time_zone zone = chooseZone(value.c_str());
    EXPECT_EQ(offsetAt(zone, kWinter2024), 3600) << value;
    EXPECT_EQ(offsetAt(zone, kSummer2024), 7200) << value;
  }
}

TEST_F(LocalZoneTest, FooterRuleGovernsInstantsAfterTheLastTransition) {
  const cctz::time_zone zone = chooseZone(write("Footer", kCentralEurope).c_str());
  EXPECT_EQ(offsetAt(zone, kWinter2300), 3600);
  EXPECT_EQ(offsetAt(zone, kSummer2300), 7200);
}

// What stderr receives while the body runs.
template <typename Body>
std::string stderrDuring(Body body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const int saved = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  body();
  std::clog.flush();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string written;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  return written;
}

TEST_F(LocalZoneTest, OddZoneFilesAreNeverReported) {
  // cctz reads these, but complains about the footer rule that it cannot use.
  const std::string noTransitions =
      write("NoTransitions", tzifFile({{3600, false, "CET"}, {7200, true, "CEST"}}, {}, kCentralEuropeRule));
  const std::string footerMismatch = write("Mismatch", tzifFile({{3600, false, "ABC"}}, {{0, 0}}, "<+02>-2"));
  const std::string notTzif = write("NotTzif", "not a zone file");
  EXPECT_EQ(stderrDuring([&] {
              for (const std::string& file : {noTransitions, footerMismatch, notTzif}) chooseZone(file.c_str());
            }),
            "");
  EXPECT_TRUE(std::clog.good());  // and std::clog works as before
}

TEST_F(LocalZoneTest, ZoneNameIsTriedInTheDirectoriesInOrder) {
  const std::string first = path("first/");
  const std::string second = path("second/");
  const std::string third = path("third");  // no trailing slash: still a directory
  const std::string_view directories[] = {first, second, third};
  const ZoneFiles files{path("no-localtime"), directories};

  write("third/Only/Third", fixedZoneFile(3));
  write("first/Both", fixedZoneFile(1));
  write("second/Both", fixedZoneFile(2));
  write("first/Broken", "not a zone file");
  write("second/Broken", fixedZoneFile(2));

  const struct {
    const char* tz;
    std::int64_t offset;
  } cases[] = {
      {"Only/Third", 3 * 3600},   // found in the last directory
      {":Only/Third", 3 * 3600},  // the colon is dropped
      {"Both", 1 * 3600},         // the first directory wins
      {"Broken", 2 * 3600},       // a file that does not load is passed over
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offsetAt(chooseZone(c.tz, files), kSummer2024), c.offset) << c.tz;
  }
  EXPECT_TRUE(isUtc(chooseZone("Nowhere", files)));
  EXPECT_TRUE(isUtc(chooseZone("UTC", files)));
}

TEST_F(LocalZoneTest, RelativePathsNeverLoad) {
  // cctz would resolve these itself; only absolute paths are ours to load.
  EXPECT_FALSE(loadZoneFile("Europe/Berlin"));
  EXPECT_FALSE(loadZoneFile("UTC"));
  EXPECT_FALSE(loadZoneFile(""));
  EXPECT_TRUE(loadZoneFile(write("Loads", kCentralEurope)));
}

TEST_F(LocalZoneTest, SystemZoneNameWithAndWithoutColon) {
  if (!hasSystemZone("Europe/Berlin")) GTEST_SKIP() << "no system zone file Europe/Berlin";
  const cctz::time_zone plain = chooseZone("Europe/Berlin");
  const cctz::time_zone colon = chooseZone(":Europe/Berlin");
  const struct {
    cctz::civil_second utc;
    std::int64_t offset;
  } cases[] = {
      {kWinter2024, 3600},
      {kSummer2024, 7200},
      {kWinter2300, 3600},  // after the file's last transition: the footer rule
      {kSummer2300, 7200},
      {cctz::civil_second(2100, 3, 28, 0, 59, 59), 3600},  // the last Sunday of March 2100, 01:59:59 local
      {cctz::civil_second(2100, 3, 28, 1, 0, 0), 7200},    // and the change to summer time at 02:00
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offsetAt(plain, c.utc), c.offset) << c.utc;
    EXPECT_EQ(offsetAt(colon, c.utc), c.offset) << c.utc;
  }
}

TEST_F(LocalZoneTest, ChosenOncePerProcessFromTz) {
  // A fresh process, so that the zone is chosen inside the test.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = write("Once", kCentralEurope);
  EXPECT_EXIT(
      {
        setenv("TZ", file.c_str(), 1);
        const bool berlin = offsetAt(localZone(), kSummer2024) == 7200;
        setenv("TZ", "UTC", 1);
        const bool kept = offsetAt(localZone(), kSummer2024) == 7200;
        _exit(berlin && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace samplerows
