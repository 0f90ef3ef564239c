// The command-line option set: define options, parse the arguments after
// argument 0, and answer errors and help requests with the usage text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace samplerows {

class FlagSet {
 public:
  // programName is argument 0, shown unchanged in the usage text.
  explicit FlagSet(std::string programName);
  ~FlagSet();
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // The returned place holds the option's current value; it stays valid as
  // long as the set does. Each name is defined once.
  std::string* defineString(std::string name, std::string defaultValue, std::string help);
  std::int64_t* defineInt(std::string name, std::int64_t defaultValue, std::string help);

  enum class Outcome { kParsed, kHelp, kFailed };
  struct Result {
    Outcome outcome = Outcome::kParsed;
    // What goes to standard error: empty after a successful parse, the usage
    // text after a help request, the message line and the usage text after a failure.
    std::string diagnostics;
  };
  // Parses arguments (those after argument 0) without writing anything.
  Result parse(std::span<const std::string_view> arguments);

  // Parses, and on a help request or a failure writes the diagnostics to
  // standard error and ends the process (status 0 or 2).
  void parseOrExit(int argc, char* const* argv);

  std::string usage() const;

 private:
  struct Option;
  std::string programName_;
  std::vector<std::unique_ptr<Option>> options_;
};

}  // namespace samplerows
