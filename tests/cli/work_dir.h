// A fresh, empty directory per test, and small file helpers for looking at
// what a run left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace samplerows::cli {

// Created empty under the system's temporary directory; removed with
// everything in it (permissions restored first) when destroyed.
class WorkDir {
 public:
  WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Names of the directory's entries, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// Creates or replaces the file, then sets exactly these permission bits.
void writeFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
mode_t permissionBits(const std::filesystem::path& path);

}  // namespace samplerows::cli
