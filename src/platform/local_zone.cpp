#include "platform/local_zone.h"

#include <cstdlib>
#include <iostream>

namespace samplerows {
namespace {

constexpr std::string_view kZoneDirectories[] = {
    "/usr/share/zoneinfo/",
    "/usr/share/lib/zoneinfo/",
    "/usr/lib/locale/TZ/",
    "/etc/zoneinfo",
};

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// cctz tells std::clog about zone files it reads only in part (such as a
// footer rule it cannot use); our zone choice is never reported.
class SilencedClog {
 public:
  SilencedClog() : saved_(std::clog.rdbuf(nullptr)) {}
  ~SilencedClog() { std::clog.rdbuf(saved_); }
  SilencedClog(const SilencedClog&) = delete;
  SilencedClog& operator=(const SilencedClog&) = delete;

 private:
  std::streambuf* saved_;
};

}  // namespace

const ZoneFiles& systemZoneFiles() {
  static const ZoneFiles files{"/etc/localtime", kZoneDirectories};
  return files;
}

std::optional<cctz::time_zone> loadZoneFile(const std::string& path) {
  // Only absolute paths reach cctz: its own handling of names ("UTC",
  // "Fixed/...", "libc:...", TZDIR) must never decide our zone.
  if (path.empty() || path.front() != '/') return std::nullopt;
  const SilencedClog silenced;
  cctz::time_zone zone;
  if (!cctz::load_time_zone(path, &zone)) return std::nullopt;
  return zone;
}

cctz::time_zone chooseZone(const char* tzValue, const ZoneFiles& files) {
  const cctz::time_zone utc = cctz::utc_time_zone();
  if (tzValue == nullptr) return loadZoneFile(std::string(files.localtime)).value_or(utc);

  std::string_view tz = tzValue;
  if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
  if (tz.empty() || tz == "UTC") return utc;
  if (tz.front() == '/') return loadZoneFile(std::string(tz)).value_or(utc);

  for (const std::string_view directory : files.directories) {
    if (auto zone = loadZoneFile(joinPath(directory, tz))) return *zone;
  }
  return utc;
}

const cctz::time_zone& localZone() {
  static const cctz::time_zone zone = chooseZone(std::getenv("TZ"));
  return zone;
}

}  // namespace samplerows
