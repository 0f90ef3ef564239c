/*
 * Parses command-line options into values that callers read through pointers obtained when
 * defining them. Parsing walks the arguments from the left, stores each value as it is recognised,
 * and stops at the first non-option, at "--" or at an error. Failures and help requests come back
 * as text ending in the usage listing; the exiting variant writes that text to standard error and
 * ends the process with status 2 or 0. Options must therefore be defined before parsing.
 */
#include "platform/flags.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/broken_pipe.h"
#include "platform/file.h"
#include "platform/int_syntax.h"
#include "platform/quote.h"

namespace samplerows {

struct FlagSet::Option {
  enum class Kind { kString, kInt };

  Kind kind;
  std::string name;
  std::string help;
  std::string defaultString;
  std::int64_t defaultInt = 0;
  // The current values, reached by the callers through the defining calls.
  std::string stringValue;
  std::int64_t intValue = 0;
};

namespace {

constexpr int kFailureStatus = 2;
constexpr int kHelpStatus = 0;

// Puts the usage listing on the line after the message, so every parse failure shows both.
FlagSet::Result failed(std::string message, const FlagSet& set) {
  message.push_back('\n');
  message.append(set.usage());
  return {FlagSet::Outcome::kFailed, std::move(message)};
}

}  // namespace

FlagSet::FlagSet(std::string programName) : programName_(std::move(programName)) {}

FlagSet::~FlagSet() = default;

std::string* FlagSet::defineString(std::string name, std::string defaultValue, std::string help) {
  auto option = std::make_unique<Option>();
  option->kind = Option::Kind::kString;
  option->name = std::move(name);
  option->help = std::move(help);
  option->stringValue = defaultValue;
  option->defaultString = std::move(defaultValue);
  // Points into the heap-allocated option, not into the list, so it stays valid when later
  // definitions make the list grow. It must not be used after the set is destroyed.
  std::string* place = &option->stringValue;
  options_.push_back(std::move(option));
  return place;
}

std::int64_t* FlagSet::defineInt(std::string name, std::int64_t defaultValue, std::string help) {
  auto option = std::make_unique<Option>();
  option->kind = Option::Kind::kInt;
  option->name = std::move(name);
  option->help = std::move(help);
  option->intValue = defaultValue;
  option->defaultInt = defaultValue;
  std::int64_t* place = &option->intValue;
  options_.push_back(std::move(option));
  return place;
}

FlagSet::Result FlagSet::parse(std::span<const std::string_view> arguments) {
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string_view argument = arguments[next];
    // A non-option argument ends the options, and is left unread with all after it.
    if (argument.size() < 2 || argument[0] != '-') break;
    if (argument == "--") break;

    // One or two dashes mean the same: "-n=5" and "--n=5" both leave "n=5". A third dash is left
    // at the front and rejected below, as is an empty name such as in "-=5".
    std::string_view namePart = argument.substr(argument[1] == '-' ? 2 : 1);
    if (namePart.empty() || namePart[0] == '-' || namePart[0] == '=') {
      return failed("bad flag syntax: " + std::string(argument), *this);
    }
    ++next;

    std::string_view name = namePart;
    std::string_view value;
    bool hasValue = false;
    // Splits at the first equals sign only, so "-a=b=c" gives a the value "b=c". With "-a=" the
    // value is empty but present, and the next argument is not consumed.
    if (const std::size_t equals = namePart.find('='); equals != std::string_view::npos) {
      name = namePart.substr(0, equals);
      value = namePart.substr(equals + 1);
      hasValue = true;
    }

    // Takes the first match, so if a name was defined twice, the later definition is never set.
    const auto found =
        std::find_if(options_.begin(), options_.end(), [&](const auto& option) { return option->name == name; });
    if (found == options_.end()) {
      // Checked only after the lookup fails, so a program may define its own "h" or "help" option.
      if (name == "help" || name == "h") return {Outcome::kHelp, usage()};
      return failed("flag provided but not defined: -" + std::string(name), *this);
    }
    Option& option = **found;

    if (!hasValue) {
      if (next == arguments.size()) return failed("flag needs an argument: -" + std::string(name), *this);
      // The next argument is taken whatever it looks like, so "-n -5" passes "-5" as the value and
      // "-a --" passes "--".
      value = arguments[next++];
    }

    switch (option.kind) {
      case Option::Kind::kString:
        // A repeated option overwrites the earlier value, so the last one wins.
        option.stringValue.assign(value);
        break;
      case Option::Kind::kInt: {
        const ParsedInt parsed = parseInt64(value);
        // On failure this option keeps its previous value, while options set by earlier arguments
        // keep their new ones.
        if (parsed.error != IntSyntaxError::kNone) {
          std::string message = "invalid value ";
          appendQuoted(message, value);
          message.append(" for flag -").append(name).append(": ").append(intSyntaxErrorText(parsed.error));
          return failed(std::move(message), *this);
        }
        option.intValue = parsed.value;
        break;
      }
    }
  }
  return {};
}

void FlagSet::parseOrExit(int argc, char* const* argv) {
  std::vector<std::string_view> arguments;
  // Skips the program name. The views refer to argv's own strings, which outlive the parse.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const Result result = parse(arguments);
  if (result.outcome == Outcome::kParsed) return;

  // Any other write failure is not reported; the exit status stays.
  if (writeFully(STDERR_FILENO, result.diagnostics.data(), result.diagnostics.size()) == EPIPE) {
    dieOfBrokenPipe();
  }
  std::exit(result.outcome == Outcome::kHelp ? kHelpStatus : kFailureStatus);
}

std::string FlagSet::usage() const {
  std::vector<const Option*> sorted;
  sorted.reserve(options_.size());
  // Sorts pointers rather than the options themselves, so the definition order that parse searches
  // in is unchanged.
  for (const auto& option : options_) sorted.push_back(option.get());
  std::sort(sorted.begin(), sorted.end(), [](const Option* a, const Option* b) { return a->name < b->name; });

  std::string text = "Usage of " + programName_ + ":\n";
  for (const Option* option : sorted) {
    const bool isString = option->kind == Option::Kind::kString;
    text.append("  -").append(option->name).append(isString ? " string" : " int");
    text.append("\n    \t");
    // A help text of several lines keeps every line under the first.
    for (const char c : option->help) {
      if (c == '\n') {
        text.append("\n    \t");
      } else {
        text.push_back(c);
      }
    }
    // An empty string or a zero default is left out of the listing. An int option n with help
    // "count" and default 4 ends its help line with "count (default 4)".
    if (isString && !option->defaultString.empty()) {
      text.append(" (default ");
      appendQuoted(text, option->defaultString);
      text.push_back(')');
    } else if (!isString && option->defaultInt != 0) {
      text.append(" (default ").append(std::to_string(option->defaultInt)).push_back(')');
    }
    text.push_back('\n');
  }
  return text;
}

}  // namespace samplerows
