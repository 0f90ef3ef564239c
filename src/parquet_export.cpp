/*
 * Sends generated rows through a Parquet writer into a file sink. The order matters: create the
 * sink, create the writer on it, append, stop the writer, then close the sink. The first failure
 * ends the export, wrapped with the name of the step that failed.
 */
#include "parquet_export.h"

#include <memory>

#include "parquet_writer/file_sink.h"
#include "parquet_writer/writer.h"

namespace samplerows {
namespace {

constexpr int kWorkerCount = 4;
constexpr std::int64_t kRowGroupSize = 128 * 1024 * 1024;

}  // namespace

MaybeError writeParquet(std::int64_t rows) {
  // Refused before the file is touched: a larger amount would need row
  // numbers the INT32 id column cannot hold.
  if (rows > kMaxParquetAmount) {
    // An amount of 2147483648 still passes, as its last row number is 2147483647.
    return Error("amount " + std::to_string(rows) +
                 " is too large for parquet: row numbers above 2147483647 do not fit the INT32 id column");
  }

  parquet::FileSink sink;
  if (MaybeError error = parquet::FileSink::create("output.parquet", sink)) {
    return Error::wrap("failed to NewLocalFileWriter", std::move(*error));
  }

  // Declared after the sink, so an early return destroys the writer while its sink still exists.
  std::unique_ptr<parquet::Writer<Row>> writer;
  if (MaybeError error = parquet::Writer<Row>::create(sink, Row{}, kWorkerCount, writer)) {
    return Error::wrap("failed to NewParquetWriter", std::move(*error));
  }
  writer->setRowGroupSize(kRowGroupSize);
  writer->setCompression(parquet::Codec::kSnappy);

  Row row{0, "ice hockey", "pizza"};
  for (std::int64_t n = 0; n < rows; ++n) {
    // Only the number changes; the same record serves every append.
    row.ID = n;
    if (MaybeError error = writer->append(row)) return Error::wrap("failed to Write", std::move(*error));
  }

  if (MaybeError error = writer->stop()) return Error::wrap("failed to WriteStop", std::move(*error));
  if (MaybeError error = sink.close()) return Error::wrap("failed to Close", std::move(*error));
  return std::nullopt;
}

}  // namespace samplerows
