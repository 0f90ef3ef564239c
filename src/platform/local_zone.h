// The local time zone of the line header: chosen once per process from TZ
// and the system's zone files (TZif), UTC when nothing loads.
#pragma once

#include <cctz/time_zone.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace samplerows {

// Where zone files are looked for.
struct ZoneFiles {
  std::string_view localtime;                     // the zone file an unset TZ stands for
  std::span<const std::string_view> directories;  // searched in order for a zone name
};
// /etc/localtime, then the system's zone directories.
const ZoneFiles& systemZoneFiles();

// The zone file at an absolute path; nullopt when it cannot be read or is not
// valid TZif. A relative path never loads.
std::optional<cctz::time_zone> loadZoneFile(const std::string& path);

// The zone that a TZ value gives (nullptr: TZ is not set). The value is only
// ever a path or a zone name, never a rule text; whatever does not load is UTC.
cctz::time_zone chooseZone(const char* tzValue, const ZoneFiles& files = systemZoneFiles());

// The process's local zone: chosen from TZ on first use, fixed afterwards.
const cctz::time_zone& localZone();

}  // namespace samplerows
