/*
 * Forwards creation, writes and closing straight to one OutputFile, which create() opens inside
 * the sink passed as out.
 */
#include "parquet_writer/file_sink.h"

#include <utility>

namespace samplerows::parquet {

MaybeError FileSink::create(std::string path, FileSink& out) { return OutputFile::open(std::move(path), out.file_); }

MaybeError FileSink::write(const void* data, std::size_t size) { return file_.write(data, size); }

MaybeError FileSink::close() { return file_.close(); }

}  // namespace samplerows::parquet
