// Test support for the Parquet writer: a record type shaped like the
// program's row, a reader that takes a written file apart again (footer,
// indexes, page headers), and a system-call hook that fails a chosen write.
#pragma once

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/record.h"
#include "platform/file.h"

namespace samplerows::parquet::testing_file {

struct TestRow {
  std::int64_t ID = 0;
  std::string Sport;
  std::string Food;

  static constexpr std::span<const RecordField<TestRow>> parquetFields();
};

inline constexpr std::array<RecordField<TestRow>, 3> kTestRowFields{{
    {"ID", "name=id, type=INT32, encoding=PLAIN", [](const TestRow& r) { return r.ID; }, nullptr},
    {"Sport", "name=sport, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", nullptr,
     [](const TestRow& r) { return std::string_view(r.Sport); }},
    {"Food", "name=food, type=BYTE_ARRAY, convertedtype=UTF8, encoding=PLAIN_DICTIONARY", nullptr,
     [](const TestRow& r) { return std::string_view(r.Food); }},
}};

constexpr std::span<const RecordField<TestRow>> TestRow::parquetFields() { return kTestRowFields; }

inline TestRow sampleRow(std::int64_t id) { return TestRow{id, "ice hockey", "pizza"}; }

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  explicit TempDir(std::string_view name)
      : path_(std::filesystem::temp_directory_path() /
              ("samplerows-" + std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads one compact-protocol record from the front of bytes; returns the
// number of bytes it took.
template <typename Record>
std::size_t decode(std::string_view bytes, Record& out) {
  auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
      reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())), static_cast<std::uint32_t>(bytes.size()));
  apache::thrift::protocol::TCompactProtocolT<apache::thrift::transport::TMemoryBuffer> protocol(buffer);
  out.read(&protocol);
  return bytes.size() - buffer->available_read();
}

template <typename Record>
Record decodeExactly(std::string_view bytes) {
  Record record;
  if (decode(bytes, record) != bytes.size()) throw std::runtime_error("record does not fill its bytes");
  return record;
}

struct ParsedPage {
  std::int64_t offset = 0;
  std::int64_t headerLength = 0;
  format::PageHeader header;
  // The page body as stored (compressed when the chunk's codec compresses).
  std::string stored;
  std::int64_t length() const { return headerLength + header.compressed_page_size; }
};

struct ParsedChunk {
  std::vector<ParsedPage> pages;  // as they stand in the file
  format::ColumnIndex columnIndex;
  format::OffsetIndex offsetIndex;
  std::vector<const ParsedPage*> dataPages() const {
    std::vector<const ParsedPage*> data;
    for (const ParsedPage& page : pages) {
      if (page.header.type == format::PageType::DATA_PAGE) data.push_back(&page);
    }
    return data;
  }
};

struct ParsedFile {
  std::string bytes;
  format::FileMetaData footer;
  std::int64_t footerOffset = 0;
  std::uint32_t footerLength = 0;
  std::vector<std::vector<ParsedChunk>> chunks;  // [row group][chunk]
};

inline std::uint32_t littleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

// Takes a whole file apart; throws when its frame (magic, footer length)
// or a record does not read.
inline ParsedFile parseFile(std::string bytes) {
  ParsedFile file;
  file.bytes = std::move(bytes);
  const std::string_view all = file.bytes;
  if (all.size() < 12 || all.substr(0, 4) != "PAR1" || all.substr(all.size() - 4) != "PAR1") {
    throw std::runtime_error("no magic at both ends");
  }
  file.footerLength = littleEndian32(all.substr(all.size() - 8, 4));
  if (file.footerLength > all.size() - 12) throw std::runtime_error("footer length too large");
  file.footerOffset = static_cast<std::int64_t>(all.size() - 8 - file.footerLength);
  file.footer =
      decodeExactly<format::FileMetaData>(all.substr(static_cast<std::size_t>(file.footerOffset), file.footerLength));
  for (const format::RowGroup& rowGroup : file.footer.row_groups) {
    std::vector<ParsedChunk>& chunks = file.chunks.emplace_back();
    for (const format::ColumnChunk& column : rowGroup.columns) {
      ParsedChunk& chunk = chunks.emplace_back();
      auto position = static_cast<std::size_t>(column.file_offset);
      const std::size_t end = position + static_cast<std::size_t>(column.meta_data.total_compressed_size);
      while (position < end) {
        ParsedPage& page = chunk.pages.emplace_back();
        page.offset = static_cast<std::int64_t>(position);
        page.headerLength = static_cast<std::int64_t>(decode(all.substr(position), page.header));
        page.stored = std::string(all.substr(position + static_cast<std::size_t>(page.headerLength),
                                             static_cast<std::size_t>(page.header.compressed_page_size)));
        position += static_cast<std::size_t>(page.length());
      }
      if (position != end) throw std::runtime_error("pages overrun their chunk");
      chunk.columnIndex = decodeExactly<format::ColumnIndex>(all.substr(
          static_cast<std::size_t>(column.column_index_offset), static_cast<std::size_t>(column.column_index_length)));
      chunk.offsetIndex = decodeExactly<format::OffsetIndex>(all.substr(
          static_cast<std::size_t>(column.offset_index_offset), static_cast<std::size_t>(column.offset_index_length)));
    }
  }
  return file;
}

// Replaces the system write while alive: counts every write call and its
// size, and fails call number failAt (1 = the first) with "no space left on
// device", writing nothing. failAt 0 fails nothing.
class WriteHook {
 public:
  explicit WriteHook(int failAt = 0) {
    state().failAt = failAt;
    state().sizes.clear();
    systemCalls() = SystemCalls{realSystemCalls().open, &WriteHook::write, realSystemCalls().close};
  }
  ~WriteHook() { systemCalls() = realSystemCalls(); }
  WriteHook(const WriteHook&) = delete;
  WriteHook& operator=(const WriteHook&) = delete;

  // The size of every write call made, the failed one included.
  const std::vector<std::size_t>& sizes() const { return state().sizes; }

 private:
  struct State {
    int failAt = 0;
    std::vector<std::size_t> sizes;
  };
  static State& state() {
    static State s;
    return s;
  }
  static ssize_t write(int fd, const void* data, size_t size) {
    state().sizes.push_back(size);
    if (static_cast<int>(state().sizes.size()) == state().failAt) {
      errno = ENOSPC;
      return -1;
    }
    return realSystemCalls().write(fd, data, size);
  }
};

}  // namespace samplerows::parquet::testing_file
