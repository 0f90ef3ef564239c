/*
 * Gives benchmarks a throwaway working directory and a way to release a descriptor an export
 * leaves open: the caller takes nextDescriptor() before the export and passes that number to
 * closeIfOpenOn() after it.
 */
#include "bench_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace samplerows::bench {

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "samplerows-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Leaves the directory before deleting it; the error_code overloads keep the destructor from
  // throwing.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

int nextDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

void closeIfOpenOn(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  if (fd < 0 || ::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return;
  // Device and inode together identify a file, so a descriptor open on another file stays open.
  if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) ::close(fd);
}

}  // namespace samplerows::bench
