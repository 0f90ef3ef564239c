// The file above the pages: the magic at both ends, the column chunks of each
// row group, the column and offset indexes, and the footer with its length.
// Every write goes to the sink on the caller's thread, one call per page,
// index, footer, length and magic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/compact_serializer.h"
#include "parquet_writer/file_sink.h"
#include "parquet_writer/pages.h"
#include "parquet_writer/schema.h"
#include "platform/error.h"

namespace samplerows::parquet {

inline constexpr std::string_view kCreatedBy = "samplerows version " SAMPLEROWS_VERSION;
inline constexpr std::string_view kMagic = "PAR1";

// One leaf column's pages in a row group that is being closed.
struct ChunkPages {
  // Dictionary columns only.
  std::optional<PageRecord> dictionaryPage;
  std::vector<PageRecord> dataPages;
};

// The column chunk record of one column's pages (at least one data page):
// counts, sizes, encodings and statistics. Offsets are set while writing.
format::ColumnChunk assembleChunk(const ColumnDescriptor& column, const ChunkPages& pages,
                                  format::CompressionCodec::type codec);

class FileLayout {
 public:
  explicit FileLayout(FileSink& sink);

  MaybeError writeLeadingMagic();

  // The rows of a flushed batch, for the footer's row count.
  void addRows(std::int64_t rows) { footer_.num_rows += rows; }

  // Writes the chunks of every column with pages, in schema order, and keeps
  // their records and indexes for the stop. columns[i] belongs to
  // schema.columns[i]. On a write error nothing more is written and the row
  // group is not recorded.
  MaybeError writeRowGroup(const Schema& schema, std::span<const ChunkPages> columns, std::int64_t numRows,
                           format::CompressionCodec::type codec);

  // Gives the schema and the chunk paths their file names, then writes the
  // column indexes, the offset indexes, the footer, its length and the
  // closing magic. Stops at the first failure.
  MaybeError finish(Schema& schema);

  // The bytes written so far, the footer and what follows it excepted.
  std::int64_t offset() const { return offset_; }
  const format::FileMetaData& footer() const { return footer_; }

 private:
  MaybeError write(std::string_view bytes);

  FileSink& sink_;
  format::FileMetaData footer_;
  // For each row group, the column of each of its chunks.
  std::vector<std::vector<std::size_t>> chunkColumns_;
  // One each per chunk, in the order the chunks were written.
  std::vector<format::ColumnIndex> columnIndexes_;
  std::vector<format::OffsetIndex> offsetIndexes_;
  CompactSerializer serializer_;
  std::int64_t offset_ = 0;
};

}  // namespace samplerows::parquet
