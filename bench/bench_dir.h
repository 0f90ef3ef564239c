// A scratch working directory for the in-process benchmarks: the exports
// write to fixed names in the working directory.
#pragma once

#include <filesystem>

namespace samplerows::bench {

// Makes a fresh directory under the system's temporary directory and enters
// it; on destruction goes back and removes it with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The descriptor number the next open will get (the lowest free one).
int nextDescriptor();

// Closes `fd` if it is open on `path`. writeCSV leaves its descriptor open
// for the process to release; a benchmark that calls it many times must not.
void closeIfOpenOn(int fd, const std::filesystem::path& path);

}  // namespace samplerows::bench
