// The floor the CSV export is measured against: the same bytes, opened as
// the export opens output.csv, one write(2) per row and nothing else.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace samplerows::bench {

inline int openFloorFile() { return ::open("output.csv", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

// Writes rows 0 to rows - 1; false when a write does not take the whole row,
// which on a regular file means it failed.
inline bool writeFloorRows(int fd, std::int64_t rows) {
  constexpr std::string_view kTail = ",ice hockey,pizza\n";
  char text[40];
  for (std::int64_t n = 0; n < rows; ++n) {
    char* end = std::to_chars(text, text + 20, n).ptr;
    std::memcpy(end, kTail.data(), kTail.size());
    end += kTail.size();
    const auto size = static_cast<std::size_t>(end - text);
    if (::write(fd, text, size) != static_cast<ssize_t>(size)) return false;
  }
  return true;
}

}  // namespace samplerows::bench
