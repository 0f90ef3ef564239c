// The output file under the Parquet writer: every buffer handed to it goes to
// the file in one write operation, with no buffering of its own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/error.h"
#include "platform/file.h"

namespace samplerows::parquet {

class FileSink {
 public:
  FileSink() = default;

  // Creates or truncates the file; the error is the file error for "open".
  static MaybeError create(std::string path, FileSink& out);

  // The error is the file error for "write", unchanged.
  MaybeError write(const void* data, std::size_t size);

  // The error is the file error for "close", unchanged.
  MaybeError close();

 private:
  OutputFile file_;
};

}  // namespace samplerows::parquet
