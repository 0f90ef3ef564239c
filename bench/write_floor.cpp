// write_floor N: writes the bytes of `samplerows -type csv -amount N` to
// output.csv in the working directory with one write(2) per row and nothing
// else: no logging, no error values, no retry layer. It is the floor that the
// CSV export is measured against, so it opens the file exactly as the export
// does and formats each row as cheaply as the language allows.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "floor_rows.h"

int main(int argc, char** argv) {
  std::int64_t rows = 0;
  const std::string_view arg = argc > 1 ? argv[1] : "";
  const auto [rest, parsed] = std::from_chars(arg.data(), arg.data() + arg.size(), rows);
  if (argc != 2 || parsed != std::errc() || rest != arg.data() + arg.size()) {
    std::fputs("usage: write_floor ROWS\n", stderr);
    return 2;
  }

  const int fd = samplerows::bench::openFloorFile();
  if (fd < 0) {
    std::perror("open output.csv");
    return 1;
  }
  if (!samplerows::bench::writeFloorRows(fd, rows)) {
    std::perror("write output.csv");
    return 1;
  }
  return 0;
}
