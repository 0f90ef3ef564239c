/*
 * Lays encoded pages out as a Parquet file, front to back, and gathers the metadata that locates
 * them. The calls go writeLeadingMagic, writeRowGroup for each row group, then finish, with
 * addRows at any point before finish. They share offset_: records take their positions from it
 * just before the bytes go out, so it must match what the sink has accepted. Row group records
 * wait in footer_, and page indexes in flat lists, until finish writes them behind the last page.
 */
#include "parquet_writer/file_layout.h"

#include <array>
#include <exception>
#include <string>
#include <utility>

namespace samplerows::parquet {
namespace {

std::int64_t length(const PageRecord& page) { return static_cast<std::int64_t>(page.bytes.size()); }

// The encodings list is fixed per kind of chunk, whatever the pages use.
std::vector<format::Encoding::type> chunkEncodings(bool dictionary) {
  if (dictionary) {
    return {format::Encoding::RLE, format::Encoding::BIT_PACKED, format::Encoding::PLAIN,
            format::Encoding::PLAIN_DICTIONARY, format::Encoding::RLE_DICTIONARY};
  }
  return {format::Encoding::RLE, format::Encoding::BIT_PACKED, format::Encoding::PLAIN};
}

// The stored bytes already include the page header and the uncompressed size does not, so the
// header is added to that one: a 20-byte header and 1000 bytes compressed to 400 add 1020 and 420.
void addPageSizes(const PageRecord& page, format::ColumnMetaData& meta) {
  meta.total_uncompressed_size += page.headerLength + page.uncompressedPageSize;
  meta.total_compressed_size += length(page);
}

}  // namespace

format::ColumnChunk assembleChunk(const ColumnDescriptor& column, const ChunkPages& pages,
                                  format::CompressionCodec::type codec) {
  const format::Type::type type = column.annotation.type;
  format::ColumnMetaData meta;
  meta.type = type;
  meta.encodings = chunkEncodings(pages.dictionaryPage.has_value());
  meta.path_in_schema = column.pathInSchema;
  meta.codec = codec;
  if (pages.dictionaryPage) addPageSizes(*pages.dictionaryPage, meta);

  // Null until the first data page; afterwards they point into the page records, so only the
  // winning strings are copied.
  const std::string* minimum = nullptr;
  const std::string* maximum = nullptr;
  std::int64_t nullCount = 0;
  for (const PageRecord& page : pages.dataPages) {
    meta.num_values += page.numValues;
    addPageSizes(page, meta);
    // Ordered by physical type: INT32 bounds compare as signed numbers, so -1 sorts below 1
    // although its first byte is larger.
    if (minimum == nullptr || statisticLess(type, page.minBytes, *minimum)) minimum = &page.minBytes;
    if (maximum == nullptr || statisticLess(type, *maximum, page.maxBytes)) maximum = &page.maxBytes;
    nullCount += page.nullCount;
  }

  format::Statistics statistics;
  statistics.__set_null_count(nullCount);
  if (minimum != nullptr && maximum != nullptr) {
    // Both the older min/max pair and min_value/max_value are filled, so a reader of either finds
    // the bounds.
    statistics.__set_max(*maximum);
    statistics.__set_min(*minimum);
    statistics.__set_max_value(*maximum);
    statistics.__set_min_value(*minimum);
  }
  meta.__set_statistics(std::move(statistics));

  format::ColumnChunk chunk;
  chunk.__set_meta_data(std::move(meta));
  return chunk;
}

FileLayout::FileLayout(FileSink& sink) : sink_(sink) {
  footer_.version = 1;
  footer_.num_rows = 0;
  footer_.__set_created_by(std::string(kCreatedBy));
}

// offset_ moves only after the sink accepts the bytes, so a failed write leaves it unchanged.
MaybeError FileLayout::write(std::string_view bytes) {
  if (MaybeError error = sink_.write(bytes.data(), bytes.size())) return error;
  offset_ += static_cast<std::int64_t>(bytes.size());
  return std::nullopt;
}

// Has to precede the first row group: passing through write() moves offset_ to 4, where the first
// page starts.
MaybeError FileLayout::writeLeadingMagic() { return write(kMagic); }

MaybeError FileLayout::writeRowGroup(const Schema& schema, std::span<const ChunkPages> columns, std::int64_t numRows,
                                     format::CompressionCodec::type codec) {
  format::RowGroup rowGroup;
  rowGroup.num_rows = numRows;
  rowGroup.total_byte_size = 0;
  std::vector<std::size_t> chunkColumns;
  std::vector<format::ColumnIndex> columnIndexes;
  std::vector<format::OffsetIndex> offsetIndexes;

  // Schema order; the records join the file's only once every page is written.
  for (std::size_t c = 0; c < columns.size() && c < schema.columns.size(); ++c) {
    const ChunkPages& pages = columns[c];
    if (pages.dataPages.empty()) continue;
    format::ColumnChunk chunk = assembleChunk(schema.columns[c], pages, codec);
    // The chunk starts at its dictionary page if it has one: at offset 4 with a 100-byte
    // dictionary page, file_offset and dictionary_page_offset are 4 and data_page_offset is 104.
    chunk.file_offset = offset_;

    if (pages.dictionaryPage) {
      chunk.meta_data.__set_dictionary_page_offset(offset_);
      if (MaybeError error = write(pages.dictionaryPage->bytes)) return error;
    }

    format::ColumnIndex columnIndex;
    // Claims no order among the pages' bounds, which holds whatever the column contains.
    columnIndex.boundary_order = format::BoundaryOrder::UNORDERED;
    format::OffsetIndex offsetIndex;
    const std::size_t pageCount = pages.dataPages.size();
    columnIndex.null_pages.reserve(pageCount);
    columnIndex.min_values.reserve(pageCount);
    columnIndex.max_values.reserve(pageCount);
    offsetIndex.page_locations.reserve(pageCount);
    chunk.meta_data.data_page_offset = offset_;
    std::int64_t firstRow = 0;
    for (const PageRecord& page : pages.dataPages) {
      columnIndex.null_pages.push_back(false);
      columnIndex.min_values.push_back(page.minBytes);
      columnIndex.max_values.push_back(page.maxBytes);
      format::PageLocation location;
      location.offset = offset_;
      location.compressed_page_size = static_cast<std::int32_t>(page.bytes.size());
      location.first_row_index = firstRow;
      offsetIndex.page_locations.push_back(location);
      // Values are counted as rows, which needs one value per row: pages of 100 and 80 values
      // start at rows 0 and 100 of the group.
      firstRow += page.numValues;
      if (MaybeError error = write(page.bytes)) return error;
    }

    rowGroup.total_byte_size += chunk.meta_data.total_uncompressed_size;
    rowGroup.columns.push_back(std::move(chunk));
    // Columns without data pages were skipped, so a chunk's position can differ from its column:
    // pages in columns 0 and 2 give {0, 2}.
    chunkColumns.push_back(c);
    columnIndexes.push_back(std::move(columnIndex));
    offsetIndexes.push_back(std::move(offsetIndex));
  }

  footer_.row_groups.push_back(std::move(rowGroup));
  chunkColumns_.push_back(std::move(chunkColumns));
  for (format::ColumnIndex& index : columnIndexes) columnIndexes_.push_back(std::move(index));
  for (format::OffsetIndex& index : offsetIndexes) offsetIndexes_.push_back(std::move(index));
  return std::nullopt;
}

MaybeError FileLayout::finish(Schema& schema) {
  renameForFile(schema);
  footer_.schema = schema.elements;
  for (std::size_t g = 0; g < footer_.row_groups.size(); ++g) {
    std::vector<format::ColumnChunk>& chunks = footer_.row_groups[g].columns;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      // The chunks were assembled with the paths from before renameForFile; chunkColumns_ leads
      // from each chunk back to its column.
      chunks[k].meta_data.path_in_schema = schema.columns[chunkColumns_[g][k]].pathInSchema;
    }
  }

  try {
    // The pending index lists hold one entry per chunk, in chunk order.
    std::size_t next = 0;
    for (format::RowGroup& rowGroup : footer_.row_groups) {
      for (format::ColumnChunk& chunk : rowGroup.columns) {
        // The view lies in the serializer's reused buffer, so it must be written before the next
        // serialize call.
        const std::string_view bytes = serializer_.serialize(columnIndexes_[next++]);
        chunk.__set_column_index_offset(offset_);
        chunk.__set_column_index_length(static_cast<std::int32_t>(bytes.size()));
        if (MaybeError error = write(bytes)) return error;
      }
    }
    next = 0;
    for (format::RowGroup& rowGroup : footer_.row_groups) {
      for (format::ColumnChunk& chunk : rowGroup.columns) {
        const std::string_view bytes = serializer_.serialize(offsetIndexes_[next++]);
        chunk.__set_offset_index_offset(offset_);
        chunk.__set_offset_index_length(static_cast<std::int32_t>(bytes.size()));
        if (MaybeError error = write(bytes)) return error;
      }
    }

    // The footer, its length and the closing magic are not counted in the offset.
    const std::string_view footer = serializer_.serialize(footer_);
    const auto footerLength = static_cast<std::uint32_t>(footer.size());
    if (MaybeError error = sink_.write(footer.data(), footer.size())) return error;
    // Built by shifts to be little-endian whatever the host's byte order: a 1000-byte footer gives
    // E8 03 00 00.
    const std::array<char, 4> lengthBytes{
        static_cast<char>(footerLength & 0xFF), static_cast<char>((footerLength >> 8) & 0xFF),
        static_cast<char>((footerLength >> 16) & 0xFF), static_cast<char>((footerLength >> 24) & 0xFF)};
    if (MaybeError error = sink_.write(lengthBytes.data(), lengthBytes.size())) return error;
    return sink_.write(kMagic.data(), kMagic.size());
  } catch (const std::exception& e) {
    // Exceptions, such as those Thrift throws, become an error value here; sink failures were
    // returned above as they are.
    return Error(std::string("serializing the file metadata: ") + e.what());
  }
}

}  // namespace samplerows::parquet
