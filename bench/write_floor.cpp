// write_floor N: writes the bytes of `samplerows -type csv -amount N` to
// output.csv in the working directory with one write(2) per row and nothing
// else: no logging, no error values, no retry layer. It is the floor that the
// CSV export is measured against, so it opens the file exactly as the export
// does and formats each row as cheaply as the language allows.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
  std::int64_t rows = 0;
  const std::string_view arg = argc > 1 ? argv[1] : "";
  const auto [rest, parsed] = std::from_chars(arg.data(), arg.data() + arg.size(), rows);
  if (argc != 2 || parsed != std::errc() || rest != arg.data() + arg.size()) {
    std::fputs("usage: write_floor ROWS\n", stderr);
    return 2;
  }

  const int fd = ::open("output.csv", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror("open output.csv");
    return 1;
  }

  constexpr std::string_view kTail = ",ice hockey,pizza\n";
  char text[40];
  for (std::int64_t n = 0; n < rows; ++n) {
    char* end = std::to_chars(text, text + 20, n).ptr;
    std::memcpy(end, kTail.data(), kTail.size());
    end += kTail.size();
    const auto size = static_cast<std::size_t>(end - text);
    // A regular file takes the whole row in one call; anything less is a failure here.
    if (::write(fd, text, size) != static_cast<ssize_t>(size)) {
      std::perror("write output.csv");
      return 1;
    }
  }
  return 0;
}
