/*
 * Implements the part of the writer that does not depend on the record type. Creation writes the
 * leading magic, derives the schema and builds the row groups on top of both. Settings go straight
 * to the row groups, and each flush hands them the caller's batch together with the converter that
 * slices it. The closing step writes the end of the file from the same schema and layout, so the
 * flush with stop set has to come first.
 */
#include "parquet_writer/writer.h"

#include <exception>
#include <string>
#include <utility>

#include "parquet_writer/file_layout.h"
#include "parquet_writer/row_groups.h"
#include "parquet_writer/schema.h"

namespace samplerows::parquet::detail {
namespace {

// Nothing thrown on the caller's thread leaves the writer either.
template <typename Step>
MaybeError guarded(Step step) {
  try {
    return step();
  } catch (const Error& error) {
    // Error does not derive from std::exception, so it needs its own clause, which also keeps its
    // cause and error number.
    return error;
  } catch (const std::exception& exception) {
    return Error(exception.what());
  } catch (...) {
    return Error("unknown error");
  }
}

}  // namespace

struct WriterCore::Impl {
  explicit Impl(FileSink& sink, int workers) : layout(sink), workerCount(workers) {}

  Schema schema;
  FileLayout layout;
  int workerCount;
  // Declared last so that it is destroyed first, while the schema and layout it was created with
  // still exist.
  std::unique_ptr<RowGroups> rowGroups;
};

WriterCore::WriterCore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WriterCore::~WriterCore() = default;

MaybeError WriterCore::create(FileSink& sink, std::span<const FieldShape> fields, int workerCount,
                              std::unique_ptr<WriterCore>& out) {
  return guarded([&]() -> MaybeError {
    if (workerCount < 1) return Error("worker count " + std::to_string(workerCount) + " is below 1");
    auto impl = std::make_unique<Impl>(sink, workerCount);
    if (MaybeError error = impl->layout.writeLeadingMagic()) return error;

    if (MaybeError error = deriveSchema(fields, impl->schema)) return error;
    if (MaybeError error = RowGroups::create(impl->schema, impl->layout, workerCount, impl->rowGroups)) return error;
    // Reached only when every step succeeded, so a failure leaves out untouched. The constructor
    // is private, which rules out std::make_unique.
    out.reset(new WriterCore(std::move(impl)));
    return std::nullopt;
  });
}

void WriterCore::setRowGroupSize(std::int64_t bytes) { impl_->rowGroups->settings().rowGroupSize = bytes; }

void WriterCore::setPageSize(std::int64_t bytes) { impl_->rowGroups->settings().pageSize = bytes; }

void WriterCore::setCompression(Codec codec) {
  impl_->rowGroups->settings().codec =
      codec == Codec::kSnappy ? format::CompressionCodec::SNAPPY : format::CompressionCodec::UNCOMPRESSED;
}

std::int64_t WriterCore::flushThreshold() const {
  // Depends on the page size, so a value read earlier is stale after setPageSize; Writer reads it
  // again there.
  return parquet::flushThreshold(impl_->workerCount, impl_->rowGroups->settings().pageSize,
                                 static_cast<std::int64_t>(impl_->schema.columns.size()));
}

void WriterCore::prepareBatch(ColumnBatch& batch) const {
  std::vector<ColumnBatch::Kind> kinds;
  std::vector<std::string> names;
  for (const ColumnDescriptor& column : impl_->schema.columns) {
    // Two kinds are enough because deriveSchema accepts only INT32 and BYTE_ARRAY columns.
    kinds.push_back(column.annotation.type == format::Type::INT32 ? ColumnBatch::Kind::kInt32
                                                                  : ColumnBatch::Kind::kText);
    names.push_back(column.annotation.name);
  }
  batch.setColumns(std::move(kinds), std::move(names));
}

MaybeError WriterCore::flush(const void* context, SliceConverter convert, std::size_t rows, std::int64_t batchEstimate,
                             bool stop) {
  return guarded([&] { return impl_->rowGroups->flush(context, convert, rows, batchEstimate, stop); });
}

MaybeError WriterCore::finish() {
  return guarded([&] { return impl_->layout.finish(impl_->schema); });
}

}  // namespace samplerows::parquet::detail
