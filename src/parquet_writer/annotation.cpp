/*
 * Turns an annotation text into a ColumnAnnotation in one pass from left to right. readAnnotation
 * cuts the text at commas, splits each item at its first equals sign and looks enumeration values
 * up in the name tables of the Parquet format types. The first bad item ends the pass, while a
 * missing name or type is noticed only after the last item.
 */
#include "parquet_writer/annotation.h"

#include <cctype>
#include <map>

#include "platform/quote.h"

namespace samplerows::parquet {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view strip(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // The cast matters: std::tolower is undefined for negative char values other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Finds a name among the format's enumeration names, as the IDL spells them.
template <typename Enum>
bool lookUp(const std::map<int, const char*>& names, std::string_view name, bool ignoreCase, Enum& out) {
  // A linear scan by name, since the map is keyed by number; out is left alone when nothing
  // matches.
  for (const auto& [value, text] : names) {
    if (ignoreCase ? equalsIgnoringCase(text, name) : std::string_view(text) == name) {
      out = static_cast<Enum>(value);
      return true;
    }
  }
  return false;
}

Error annotationError(std::string_view what, std::string_view text) {
  return Error(std::string(what) + " in column annotation \"" + std::string(text) + "\"");
}

}  // namespace

MaybeError readAnnotation(std::string_view text, ColumnAnnotation& out) {
  // Clears what an earlier call left, so an absent encoding reads as PLAIN.
  out = ColumnAnnotation{};
  bool hasName = false;
  bool hasType = false;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = strip(rest.substr(0, comma));
    // Blank items are skipped, so "name=id,,type=INT32," reads as two items.
    if (!item.empty()) {
      const std::size_t equals = item.find('=');
      const std::string key = lowerCase(strip(item.substr(0, equals)));
      // Without an equals sign the whole item is the key and the value is empty. The test is
      // needed because npos + 1 wraps to 0, which would make the whole item the value too.
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : strip(item.substr(equals + 1));
      if (key == "name") {
        if (value.empty()) return annotationError("empty name", text);
        // A repeated key overwrites the earlier value, so the last one wins.
        out.name = std::string(value);
        hasName = true;
      } else if (key == "type") {
        if (!lookUp(format::_Type_VALUES_TO_NAMES, value, false, out.type)) {
          return annotationError("unknown type " + quote(value), text);
        }
        hasType = true;
      } else if (key == "convertedtype") {
        // lookUp needs a plain enum to write to, and the field is an optional.
        format::ConvertedType::type converted{};
        if (!lookUp(format::_ConvertedType_VALUES_TO_NAMES, value, false, converted)) {
          return annotationError("unknown converted type " + quote(value), text);
        }
        out.convertedType = converted;
      } else if (key == "encoding") {
        if (!lookUp(format::_Encoding_VALUES_TO_NAMES, value, true, out.encoding)) {
          return annotationError("unknown encoding " + quote(value), text);
        }
      } else {
        return annotationError("unknown key " + quote(key), text);
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!hasName) return annotationError("no name", text);
  if (!hasType) return annotationError("no type", text);
  return std::nullopt;
}

}  // namespace samplerows::parquet
