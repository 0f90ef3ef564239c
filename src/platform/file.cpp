/*
 * Opens, writes and closes output files through a replaceable table of system calls, and turns
 * failures into error values. Writing loops until the buffer is used up and reports a plain
 * number, which the file class then turns into a message naming the operation and path.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace samplerows {
namespace {

// The C library's open is variadic, so its address does not fit the table's fixed signature.
int openSystem(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

SystemCalls& current() {
  // A mutable copy, so swapping a call here leaves the table from realSystemCalls intact for
  // restoring.
  static SystemCalls calls = realSystemCalls();
  return calls;
}

}  // namespace

const SystemCalls& realSystemCalls() {
  static const SystemCalls calls{openSystem, ::write, ::close};
  return calls;
}

SystemCalls& systemCalls() { return current(); }

std::string errorText(int errorNumber) {
  char buffer[256];
  // GNU strerror_r returns the text, possibly not in buffer.
  const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
  std::string result = text != nullptr ? text : "";
  if (result.empty() || result.starts_with("Unknown error")) {
    return "errno " + std::to_string(errorNumber);
  }
  if (result.back() == '.') result.pop_back();
  // For example, ENOENT's "No such file or directory" becomes "no such file or directory". The
  // cast matters because tolower is undefined for negative char values.
  result[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(result[0])));
  return result;
}

Error fileError(std::string_view operation, std::string_view path, int errorNumber) {
  std::string message;
  message.append(operation).append(" ").append(path).append(": ").append(errorText(errorNumber));
  return Error::withErrorNumber(std::move(message), errorNumber);
}

int writeFully(int fd, const void* data, std::size_t size) {
  const auto* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = systemCalls().write(fd, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Repeating the call here could loop forever. The result is negative, so it cannot be mistaken
    // for an errno value.
    if (written == 0) return kWriteAcceptedNothing;
    // If 4 of 10 bytes were taken, the next call offers the remaining 6.
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

MaybeError OutputFile::open(std::string path, OutputFile& opened) {
  int fd;
  do {
    fd = systemCalls().open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fileError("open", path, errno);
  opened.fd_ = fd;
  opened.path_ = std::move(path);
  return std::nullopt;
}

MaybeError OutputFile::write(const void* data, std::size_t size) const {
  const int outcome = writeFully(fd_, data, size);
  if (outcome == 0) return std::nullopt;
  if (outcome == kWriteAcceptedNothing) {
    return Error("write " + path_ + ": unexpected EOF");
  }
  return fileError("write", path_, outcome);
}

MaybeError OutputFile::close() {
  const int fd = fd_;
  // Cleared before the call, so the object no longer holds the descriptor even when close fails.
  fd_ = -1;
  // The descriptor is gone after close, even when it reports EINTR: never retry.
  if (systemCalls().close(fd) != 0) return fileError("close", path_, errno);
  return std::nullopt;
}

}  // namespace samplerows
