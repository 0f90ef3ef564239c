/*
 * Creates a uniquely named scratch directory, lists it and deletes it again, and reads, writes and
 * inspects files by path. The constructor either sets path_ or throws, so the other members can
 * rely on the directory having been made. System failures are thrown as std::system_error or its
 * filesystem subclass, except in the destructor, which records a test failure instead.
 */
#include "cli/work_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace samplerows::cli {

namespace fs = std::filesystem;

WorkDir::WorkDir() {
  // mkdtemp overwrites the six X characters in place, so it needs this writable string, and path_
  // takes the result only after success.
  std::string pattern = (fs::temp_directory_path() / "samplerows-cli-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

WorkDir::~WorkDir() {
  // Tests take permissions away; give them back so that removal cannot fail.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // A directory is visited before the iterator descends into it, so the permissions added here are
  // in place when the next increment opens it. Symbolic links are skipped because changing
  // permissions through one would alter its target, perhaps outside this tree.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  std::error_code error;
  fs::remove_all(path_, error);
  // A destructor must not throw, so the failure is recorded with the test.
  if (error) ADD_FAILURE() << "cannot remove " << path_ << ": " << error.message();
}

std::vector<std::string> WorkDir::entries() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // Saved before close, which may change errno. An interrupted read takes neither branch and
      // is tried again.
      const int error = n < 0 ? errno : 0;
      ::close(fd);
      if (error != 0) throw std::system_error(error, std::generic_category(), "read " + path.string());
      return bytes;
    }
  }
}

void writeFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::system_error(errno, std::generic_category(), "write " + path.string());
  }
  // Set explicitly because the mode of a newly created file depends on the umask.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

mode_t permissionBits(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw std::system_error(errno, std::generic_category(), "stat " + path.string());
  // Drops the file type bits and keeps set-user-ID, set-group-ID and sticky along with the nine
  // access bits.
  return info.st_mode & 07777;
}

}  // namespace samplerows::cli
