#include "parquet_writer/pages.h"

#include <snappy.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <stdexcept>

namespace samplerows::parquet {
namespace {

void appendLittleEndian32(std::string& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFFU), static_cast<char>((value >> 8) & 0xFFU),
                         static_cast<char>((value >> 16) & 0xFFU), static_cast<char>((value >> 24) & 0xFFU)};
  out.append(bytes, sizeof bytes);
}

std::string littleEndian32(std::int32_t value) {
  std::string bytes;
  appendLittleEndian32(bytes, static_cast<std::uint32_t>(value));
  return bytes;
}

std::int32_t readLittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int32_t>(value);
}

void appendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7FU) | 0x80U));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Unsigned bytewise order, a proper prefix first.
bool textLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  return order < 0 || (order == 0 && a.size() < b.size());
}

// The block that goes into the file for a body: a Snappy raw block built in
// the scratch buffer, or the body itself when uncompressed.
std::string_view compress(format::CompressionCodec::type codec, std::string_view body, std::string& block) {
  switch (codec) {
    case format::CompressionCodec::UNCOMPRESSED:
      return body;
    case format::CompressionCodec::SNAPPY: {
      // The buffer only grows, so a worker's steady state allocates nothing.
      const std::size_t bound = snappy::MaxCompressedLength(body.size());
      if (block.size() < bound) block.resize(bound);
      std::size_t length = 0;
      snappy::RawCompress(body.data(), body.size(), block.data(), &length);
      return {block.data(), length};
    }
    default:
      // The writer offers only the two codecs above; reaching this is a
      // programming error, which an encoding worker turns into an error value.
      throw std::invalid_argument("compression codec " + format::to_string(codec) + " is not supported");
  }
}

// Fills the page's sizes and bytes: the serialised header, then the block.
void joinHeaderAndBlock(const format::PageHeader& header, std::string_view block, CompactSerializer& serializer,
                        PageStore& store, PageRecord& page) {
  const std::string_view headerBytes = serializer.serialize(header);
  page.type = header.type;
  page.headerLength = static_cast<std::int32_t>(headerBytes.size());
  page.uncompressedPageSize = header.uncompressed_page_size;
  page.compressedPageSize = header.compressed_page_size;
  page.bytes = store.add(headerBytes, block);
}

void addDataPage(std::string_view body, std::int32_t numValues, format::Encoding::type encoding, std::string minBytes,
                 std::string maxBytes, format::CompressionCodec::type codec, PageScratch& scratch, PageStore& store,
                 std::vector<PageRecord>& pages) {
  const std::string_view block = compress(codec, body, scratch.block);

  format::Statistics statistics;
  statistics.__set_max(maxBytes);
  statistics.__set_min(minBytes);
  statistics.__set_null_count(0);
  statistics.__set_max_value(maxBytes);
  statistics.__set_min_value(minBytes);

  format::PageHeader header;
  header.type = format::PageType::DATA_PAGE;
  header.uncompressed_page_size = static_cast<std::int32_t>(body.size());
  header.compressed_page_size = static_cast<std::int32_t>(block.size());
  header.data_page_header.num_values = numValues;
  header.data_page_header.encoding = encoding;
  header.data_page_header.definition_level_encoding = format::Encoding::RLE;
  header.data_page_header.repetition_level_encoding = format::Encoding::RLE;
  header.data_page_header.statistics = std::move(statistics);
  header.data_page_header.__isset.statistics = true;
  header.__isset.data_page_header = true;

  PageRecord& page = pages.emplace_back();
  joinHeaderAndBlock(header, block, scratch.header, store, page);
  page.numValues = numValues;
  page.encoding = encoding;
  page.minBytes = std::move(minBytes);
  page.maxBytes = std::move(maxBytes);
  page.nullCount = 0;
}

// PLAIN INT32 pages: 4 little-endian bytes per value.
void cutPlainInt32Pages(std::span<const std::int32_t> values, std::int64_t threshold,
                        format::CompressionCodec::type codec, PageScratch& scratch, PageStore& store,
                        std::vector<PageRecord>& pages) {
  // After the unmeasured first value, measured values of 4 bytes are taken
  // until they reach the threshold.
  const std::size_t measuredPerPage = threshold <= 0 ? 0 : static_cast<std::size_t>((threshold - 1) / 4 + 1);
  for (std::size_t start = 0; start < values.size();) {
    const std::size_t count = 1 + std::min(measuredPerPage, values.size() - start - 1);
    const std::span<const std::int32_t> page = values.subspan(start, count);
    const auto [minimum, maximum] = std::minmax_element(page.begin(), page.end());

    const std::size_t length = count * 4;
    if (scratch.body.size() < length) scratch.body.resize(length);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(scratch.body.data(), page.data(), length);
    } else {
      scratch.body.clear();
      for (const std::int32_t value : page) appendLittleEndian32(scratch.body, static_cast<std::uint32_t>(value));
    }
    addDataPage({scratch.body.data(), length}, static_cast<std::int32_t>(count), format::Encoding::PLAIN,
                littleEndian32(*minimum), littleEndian32(*maximum), codec, scratch, store, pages);
    start += count;
  }
}

// Walks a slice's text runs value by value.
class TextCursor {
 public:
  explicit TextCursor(const ColumnValues& values) : runs_(values.textRuns) {}
  bool done() const { return run_ == runs_.size(); }
  std::string_view value() const { return runs_[run_].value; }
  // Values left in the current run, this one included.
  std::size_t leftInRun() const { return runs_[run_].count - taken_; }
  void skip(std::size_t count) {
    taken_ += count;
    if (taken_ == runs_[run_].count) {
      ++run_;
      taken_ = 0;
    }
  }

 private:
  const std::vector<ColumnValues::TextRun>& runs_;
  std::size_t run_ = 0;
  std::size_t taken_ = 0;
};

// PLAIN BYTE_ARRAY pages: a 4-byte little-endian length, then the bytes.
void cutPlainTextPages(const ColumnValues& values, std::int64_t threshold, format::CompressionCodec::type codec,
                       PageScratch& scratch, PageStore& store, std::vector<PageRecord>& pages) {
  TextCursor cursor(values);
  while (!cursor.done()) {
    // The first value of a page is taken unmeasured.
    std::string_view minimum = cursor.value();
    std::string_view maximum = cursor.value();
    std::size_t count = 0;
    scratch.body.clear();
    for (std::int64_t measured = 0; !cursor.done() && (count == 0 || measured < threshold); ++count) {
      const std::string_view value = cursor.value();
      if (count > 0) measured += static_cast<std::int64_t>(value.size());
      if (textLess(value, minimum)) minimum = value;
      if (textLess(maximum, value)) maximum = value;
      appendLittleEndian32(scratch.body, static_cast<std::uint32_t>(value.size()));
      scratch.body.append(value);
      cursor.skip(1);
    }
    addDataPage(scratch.body, static_cast<std::int32_t>(count), format::Encoding::PLAIN, std::string(minimum),
                std::string(maximum), codec, scratch, store, pages);
  }
}

std::int32_t indexFor(DictionaryRecord& dictionary, std::string_view value) {
  if (const auto found = dictionary.indexOf.find(value); found != dictionary.indexOf.end()) return found->second;
  const auto index = static_cast<std::int32_t>(dictionary.entries.size());
  dictionary.entries.emplace_back(value);
  dictionary.indexOf.emplace(dictionary.entries.back(), index);
  return index;
}

// One RLE run: the run length doubled (low bit 0 marks RLE) as a varint,
// then the index in the bit width's whole bytes.
void appendRun(std::string& body, std::size_t length, std::int32_t index, std::size_t indexBytes) {
  appendVarint(body, static_cast<std::uint64_t>(length) << 1);
  const auto bits = static_cast<std::uint32_t>(index);
  for (std::size_t i = 0; i < indexBytes; ++i) body.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFU));
}

}  // namespace

bool statisticLess(format::Type::type type, std::string_view a, std::string_view b) {
  // A value of the wrong width is compared as bytes rather than read past its end.
  if (type == format::Type::INT32 && a.size() == 4 && b.size() == 4) {
    return readLittleEndian32(a) < readLittleEndian32(b);
  }
  return textLess(a, b);
}

void cutPlainPages(const ColumnDescriptor& column, const ColumnValues& values, std::int64_t pageSizeThreshold,
                   format::CompressionCodec::type codec, PageScratch& scratch, PageStore& store,
                   std::vector<PageRecord>& pages) {
  if (column.annotation.type == format::Type::INT32) {
    cutPlainInt32Pages(values.int32s, pageSizeThreshold, codec, scratch, store, pages);
  } else {
    cutPlainTextPages(values, pageSizeThreshold, codec, scratch, store, pages);
  }
}

void planDictionaryPages(const ColumnValues& values, std::int64_t pageSizeThreshold, DictionaryPlan& plan) {
  plan.runs.clear();
  plan.pages.clear();
  TextCursor cursor(values);
  while (!cursor.done()) {
    std::string_view minimum = cursor.value();
    std::string_view maximum = cursor.value();
    std::int64_t measured = 0;
    std::size_t count = 0;
    // A run of equal values is taken whole, as far as the page has room:
    // the statistics are updated, and later the dictionary searched, once
    // per run, not once per value. A page takes at least one value,
    // whatever the threshold.
    while (!cursor.done() && (count == 0 || measured < pageSizeThreshold)) {
      const std::string_view value = cursor.value();
      if (textLess(value, minimum)) minimum = value;
      if (textLess(maximum, value)) maximum = value;
      // Values of this length that the page can still take: each is
      // measured, and the page closes once the threshold is reached.
      std::size_t room = cursor.leftInRun();
      if (!value.empty()) {
        const auto length = static_cast<std::int64_t>(value.size());
        const std::int64_t remaining = pageSizeThreshold - measured;
        room = std::min(room, static_cast<std::size_t>(remaining <= 0 ? 1 : (remaining - 1) / length + 1));
      }
      measured += static_cast<std::int64_t>(value.size() * room);
      count += room;
      plan.runs.push_back({value, room});
      cursor.skip(room);
    }
    plan.pages.push_back({plan.runs.size(), count, minimum, maximum});
  }
}

void assignDictionaryIndexes(DictionaryRecord& dictionary, DictionaryPlan& plan) {
  plan.indexes.clear();
  for (const DictionaryPlan::Run& run : plan.runs) plan.indexes.push_back(indexFor(dictionary, run.value));
}

void assembleDictionaryPages(const DictionaryPlan& plan, int indexBitWidth, format::CompressionCodec::type codec,
                             PageScratch& scratch, PageStore& store, std::vector<PageRecord>& pages) {
  const auto indexBytes = static_cast<std::size_t>((indexBitWidth + 7) / 8);
  std::size_t run = 0;
  for (const DictionaryPlan::Page& page : plan.pages) {
    scratch.body.clear();
    scratch.body.push_back(static_cast<char>(indexBitWidth));
    for (; run < page.runEnd; ++run) appendRun(scratch.body, plan.runs[run].length, plan.indexes[run], indexBytes);
    addDataPage(scratch.body, static_cast<std::int32_t>(page.values), format::Encoding::PLAIN_DICTIONARY,
                std::string(page.minimum), std::string(page.maximum), codec, scratch, store, pages);
  }
}

void cutDictionaryPages(DictionaryRecord& dictionary, const ColumnDescriptor& /*column*/, const ColumnValues& values,
                        std::int64_t pageSizeThreshold, int indexBitWidth, format::CompressionCodec::type codec,
                        PageScratch& scratch, PageStore& store, std::vector<PageRecord>& pages) {
  planDictionaryPages(values, pageSizeThreshold, scratch.plan);
  assignDictionaryIndexes(dictionary, scratch.plan);
  assembleDictionaryPages(scratch.plan, indexBitWidth, codec, scratch, store, pages);
}

PageRecord buildDictionaryPage(const DictionaryRecord& dictionary, std::int64_t /*pageSizeThreshold*/,
                               format::CompressionCodec::type codec, PageStore& store) {
  std::string body;
  for (const std::string& entry : dictionary.entries) {
    appendLittleEndian32(body, static_cast<std::uint32_t>(entry.size()));
    body.append(entry);
  }
  std::string block;
  const std::string_view compressed = compress(codec, body, block);

  format::PageHeader header;
  header.type = format::PageType::DICTIONARY_PAGE;
  header.uncompressed_page_size = static_cast<std::int32_t>(body.size());
  header.compressed_page_size = static_cast<std::int32_t>(compressed.size());
  header.dictionary_page_header.num_values = static_cast<std::int32_t>(dictionary.entries.size());
  header.dictionary_page_header.encoding = format::Encoding::PLAIN;
  header.__isset.dictionary_page_header = true;

  PageRecord page;
  CompactSerializer serializer;
  joinHeaderAndBlock(header, compressed, serializer, store, page);
  return page;
}

}  // namespace samplerows::parquet
