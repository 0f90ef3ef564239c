// The public Parquet writer: records of one type are appended, buffered in a
// row batch, encoded on parallel workers and written as row groups; stop
// writes the indexes and the footer. Free of Thrift: the record type's code
// includes it. The non-template core lives in writer.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "parquet_writer/column_batch.h"
#include "parquet_writer/file_sink.h"
#include "parquet_writer/record.h"
#include "parquet_writer/row_batch.h"
#include "platform/error.h"

namespace samplerows::parquet {

enum class Codec { kUncompressed, kSnappy };

namespace detail {

// The writer without the record type: schema, settings, encoding workers,
// row groups and file layout.
class WriterCore {
 public:
  // Writes the leading magic, derives the schema and starts the workers.
  static MaybeError create(FileSink& sink, std::span<const FieldShape> fields, int workerCount,
                           std::unique_ptr<WriterCore>& out);
  WriterCore(const WriterCore&) = delete;
  WriterCore& operator=(const WriterCore&) = delete;
  ~WriterCore();

  void setRowGroupSize(std::int64_t bytes);
  void setPageSize(std::int64_t bytes);
  void setCompression(Codec codec);
  std::int64_t flushThreshold() const;

  // Sets the batch up with one column per leaf column.
  void prepareBatch(ColumnBatch& batch) const;

  MaybeError flush(const void* context, SliceConverter convert, std::size_t rows, std::int64_t batchEstimate,
                   bool stop);
  // Indexes, footer, its length and the closing magic.
  MaybeError finish();

 private:
  struct Impl;
  explicit WriterCore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace detail

template <typename Record>
class Writer {
 public:
  // Writes the leading magic "PAR1" through the sink and derives the schema
  // from Record::parquetFields(); shape is not read. The sink must outlive
  // the writer.
  static MaybeError create(FileSink& sink, const Record& shape, int workerCount, std::unique_ptr<Writer>& out);

  void setRowGroupSize(std::int64_t bytes) { core_->setRowGroupSize(bytes); }
  void setPageSize(std::int64_t bytes) {
    core_->setPageSize(bytes);
    estimate_.setFlushThreshold(core_->flushThreshold());
  }
  void setCompression(Codec codec) { core_->setCompression(codec); }

  // Copies the record into the batch; flushes it when the batch estimate
  // reaches the flush threshold, and returns that flush's error.
  MaybeError append(const Record& record);

  // The final flush, the last row group, the indexes, the footer, its length
  // and the closing magic. Never closes the sink. The writer is not used again.
  MaybeError stop();

 private:
  Writer() = default;

  // The append that may make a size check or flush.
  MaybeError appendAndCheck(const Record& record);
  std::int64_t recordSize(const Record& record) const;
  // Puts the record's values into the batch, field by field.
  [[gnu::always_inline]] void copyIntoBatch(const Record& record) {
    appendFields(record, std::make_index_sequence<Record::parquetFields().size()>());
    batch_.finishRow();
  }
  template <std::size_t... Field>
  [[gnu::always_inline]] void appendFields(const Record& record, std::index_sequence<Field...>) {
    (appendField<Field>(record), ...);
  }
  template <std::size_t Field>
  [[gnu::always_inline]] void appendField(const Record& record) {
    // A constant, so the reader is called directly. The schema guarantees
    // the reader that the column's kind needs.
    constexpr RecordField<Record> field = Record::parquetFields()[Field];
    if (batch_.kind(Field) == ColumnBatch::Kind::kInt32) {
      batch_.appendInteger(Field, field.integer(record));
    } else {
      batch_.appendText(Field, field.text(record));
    }
  }
  MaybeError flush(bool stop);

  // Its storage is kept from one flush to the next.
  ColumnBatch batch_;

  RowBatchEstimate estimate_;
  std::unique_ptr<detail::WriterCore> core_;
};

template <typename Record>
MaybeError Writer<Record>::create(FileSink& sink, [[maybe_unused]] const Record& shape, int workerCount,
                                  std::unique_ptr<Writer>& out) {
  try {
    std::unique_ptr<Writer> writer(new Writer());
    const std::vector<FieldShape> shapes = fieldShapes(Record::parquetFields());
    if (MaybeError error = detail::WriterCore::create(sink, shapes, workerCount, writer->core_)) return error;
    writer->estimate_.setFlushThreshold(writer->core_->flushThreshold());
    writer->core_->prepareBatch(writer->batch_);
    out = std::move(writer);
    return std::nullopt;
  } catch (const std::exception& exception) {
    return Error(exception.what());
  }
}

template <typename Record>
[[gnu::always_inline]] inline MaybeError Writer<Record>::append(const Record& record) {
  try {
    if (estimate_.quietAppend()) {
      // Neither a size check nor a flush is due.
      copyIntoBatch(record);
      return std::nullopt;
    }
  } catch (const std::exception& exception) {
    // Only running out of memory gets here; the writer is not used again.
    return Error(exception.what());
  }
  return appendAndCheck(record);
}

template <typename Record>
MaybeError Writer<Record>::appendAndCheck(const Record& record) {
  try {
    estimate_.settle();
    const auto length = static_cast<std::int64_t>(batch_.size());
    if (estimate_.sizeCheckDue(length)) estimate_.sizeCheck(recordSize(record));
    copyIntoBatch(record);
    if (estimate_.add(length)) return flush(false);
    return std::nullopt;
  } catch (const std::exception& exception) {
    return Error(exception.what());
  }
}

template <typename Record>
MaybeError Writer<Record>::stop() {
  estimate_.settle();
  if (MaybeError error = flush(true)) return error;
  return core_->finish();
}

template <typename Record>
MaybeError Writer<Record>::flush(bool stop) {
  const SliceConverter convert = [](const void* batch, std::size_t begin, std::size_t end,
                                    std::vector<ColumnValues>& columns) {
    return static_cast<const ColumnBatch*>(batch)->convert(begin, end, columns);
  };
  if (MaybeError error = core_->flush(&batch_, convert, batch_.size(), estimate_.batch(), stop)) {
    return error;
  }
  batch_.clear();
  estimate_.flushed();
  return std::nullopt;
}

// 4 for an INT32 column whatever the field's width in memory, the length in
// bytes for a text.
template <typename Record>
std::int64_t Writer<Record>::recordSize(const Record& record) const {
  constexpr std::span<const RecordField<Record>> fields = Record::parquetFields();
  std::int64_t size = 0;
  for (std::size_t c = 0; c < fields.size(); ++c) {
    size += batch_.kind(c) == ColumnBatch::Kind::kInt32 ? 4 : static_cast<std::int64_t>(fields[c].text(record).size());
  }
  return size;
}

}  // namespace samplerows::parquet
