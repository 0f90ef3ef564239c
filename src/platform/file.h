// Output files: open, write in full, close, with the error texts the user sees.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace samplerows {

// The system calls the file layer makes, replaceable so tests can inject
// interrupted, partial and zero-length results.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*close)(int fd);
};
const SystemCalls& realSystemCalls();
// The calls in effect; tests swap them and restore realSystemCalls() after.
SystemCalls& systemCalls();

// The C library's text for an error number with its first letter in lower
// case and no final full stop; "errno N" when the library has none.
std::string errorText(int errorNumber);

// "<operation> <path>: <errorText>".
Error fileError(std::string_view operation, std::string_view path, int errorNumber);

// Result of writeFully: 0 when every byte was written, the error number of
// the failing system write, or kWriteAcceptedNothing when the system took no
// bytes without reporting an error.
inline constexpr int kWriteAcceptedNothing = -1;
// Writes the whole buffer: interrupted writes are repeated, partial writes continued.
int writeFully(int fd, const void* data, std::size_t size);

// An output file opened read-write, created or truncated, close-on-exec, with
// permission bits 0666 before the file-creation mask. Destroying it does not
// close the descriptor: the owner decides whether and when to close.
class OutputFile {
 public:
  OutputFile() = default;

  // Interrupted opens are repeated; any other failure is the file error for "open".
  static MaybeError open(std::string path, OutputFile& opened);

  // One write operation of the whole buffer; failures are the file error for
  // "write", or "write <path>: unexpected EOF" when the system took nothing.
  MaybeError write(const void* data, std::size_t size) const;
  MaybeError write(std::string_view bytes) const { return write(bytes.data(), bytes.size()); }

  // The file error for "close" when the system reports one.
  MaybeError close();

  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace samplerows
