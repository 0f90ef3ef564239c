#include "csv_export.h"

#include <charconv>
#include <string_view>

#include "platform/file.h"

namespace samplerows {
namespace {

constexpr std::string_view kRowTail = ",ice hockey,pizza\n";

}  // namespace

MaybeError writeCSV(std::int64_t rows) {
  OutputFile file;
  if (MaybeError error = OutputFile::open("output.csv", file)) return error;

  // Room for the longest row: 19 digits and the tail.
  char text[32];
  for (std::int64_t n = 0; n < rows; ++n) {
    const auto [end, ec] = std::to_chars(text, text + 20, n);
    (void)ec;  // 20 characters always hold a non-negative int64
    char* tail = end;
    for (char c : kRowTail) *tail++ = c;
    if (MaybeError error = file.write(text, static_cast<std::size_t>(tail - text))) return error;
  }
  // The file stays open: the process ends right after the export.
  return std::nullopt;
}

}  // namespace samplerows
