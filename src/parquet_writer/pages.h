// Data pages and dictionary pages: cutting a worker slice's column values
// into pages, encoding and compressing their bodies, and their headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/compact_serializer.h"
#include "parquet_writer/page_store.h"
#include "parquet_writer/record.h"
#include "parquet_writer/schema.h"

namespace samplerows::parquet {

// One page as it goes into the file.
struct PageRecord {
  // The Thrift compact PageHeader immediately followed by the compressed
  // body, held by the PageStore the page was built into.
  std::string_view bytes;
  format::PageType::type type = format::PageType::DATA_PAGE;
  std::int32_t headerLength = 0;
  std::int32_t uncompressedPageSize = 0;
  std::int32_t compressedPageSize = 0;
  // Data pages only:
  std::int32_t numValues = 0;
  format::Encoding::type encoding = format::Encoding::PLAIN;
  // The header's statistics min and max bytes (PLAIN form, no length prefix
  // for texts); minimum and maximum compare as the column's type orders.
  std::string minBytes;
  std::string maxBytes;
  std::int64_t nullCount = 0;
};

// Hashes texts so the dictionary can be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// The distinct values of one dictionary column in one row group, in first-seen order.
struct DictionaryRecord {
  format::Type::type type = format::Type::BYTE_ARRAY;
  std::vector<std::string> entries;
  std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> indexOf;
};

// A dictionary column's slice cut into pages before the dictionary is
// consulted: where the pages end, their runs of equal values and their
// statistics. Only the run indexes need the dictionary, so the cutting
// itself runs without the dictionary lock.
struct DictionaryPlan {
  // A run of equal consecutive values, never crossing a page boundary.
  struct Run {
    std::string_view value;
    std::size_t length = 0;
  };
  struct Page {
    std::size_t runEnd = 0;  // the page's runs end before this one
    std::size_t values = 0;
    std::string_view minimum;
    std::string_view maximum;
  };
  std::vector<Run> runs;
  std::vector<Page> pages;
  // One dictionary index per run.
  std::vector<std::int32_t> indexes;
};

// Reused per worker: page bodies, compressed blocks and page headers are
// built into these before a page's bytes go into its store.
struct PageScratch {
  std::string body;
  std::string block;
  CompactSerializer header;
  DictionaryPlan plan;
};

// True when a is less than b in the column's order: signed for INT32 values
// (4 little-endian bytes), unsigned bytewise for texts.
bool statisticLess(format::Type::type type, std::string_view a, std::string_view b);

// Appends the slice's data pages to pages, in value order. The first value
// of a page is taken unmeasured. The codec is UNCOMPRESSED or SNAPPY.
void cutPlainPages(const ColumnDescriptor& column, const ColumnValues& values, std::int64_t pageSizeThreshold,
                   format::CompressionCodec::type codec, PageScratch& scratch, PageStore& store,
                   std::vector<PageRecord>& pages);

// Appends the slice's dictionary-index data pages to pages, adding values
// not yet in the dictionary. Every value is measured. The index bit width
// is 1 to 32; the codec is UNCOMPRESSED or SNAPPY.
void cutDictionaryPages(DictionaryRecord& dictionary, const ColumnDescriptor& column, const ColumnValues& values,
                        std::int64_t pageSizeThreshold, int indexBitWidth, format::CompressionCodec::type codec,
                        PageScratch& scratch, PageStore& store, std::vector<PageRecord>& pages);

// The three steps of cutDictionaryPages, so that only the middle one, which
// reads and extends the dictionary, needs to hold a lock shared by workers:
// cutting the slice into pages and runs, finding each run's index (adding
// new values in run order), and assembling the pages.
void planDictionaryPages(const ColumnValues& values, std::int64_t pageSizeThreshold, DictionaryPlan& plan);
void assignDictionaryIndexes(DictionaryRecord& dictionary, DictionaryPlan& plan);
void assembleDictionaryPages(const DictionaryPlan& plan, int indexBitWidth, format::CompressionCodec::type codec,
                             PageScratch& scratch, PageStore& store, std::vector<PageRecord>& pages);

// The dictionary page holding every entry. The threshold does not split it.
PageRecord buildDictionaryPage(const DictionaryRecord& dictionary, std::int64_t pageSizeThreshold,
                               format::CompressionCodec::type codec, PageStore& store);

}  // namespace samplerows::parquet
