// Encoding a flushed row batch on the worker pool into the open row group,
// and closing the row group when it is full or the writer stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "parquet_types.h"
#include "parquet_writer/file_layout.h"
#include "parquet_writer/pages.h"
#include "parquet_writer/row_batch.h"
#include "parquet_writer/schema.h"
#include "parquet_writer/worker_pool.h"
#include "platform/error.h"

namespace samplerows::parquet {

inline constexpr std::int64_t kDefaultPageSize = 8192;
inline constexpr std::int64_t kDefaultRowGroupSize = 128 * 1024 * 1024;
inline constexpr int kIndexBitWidth = 32;

struct RowGroupSettings {
  std::int64_t pageSize = kDefaultPageSize;
  std::int64_t rowGroupSize = kDefaultRowGroupSize;
  format::CompressionCodec::type codec = format::CompressionCodec::SNAPPY;
};

// The rows [begin, end) of a batch that one worker encodes.
struct SliceRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Contiguous slices of ceil(rows / workerCount) rows in worker order; the
// last non-empty one may be shorter and the ones after it are empty.
SliceRange workerSlice(std::size_t rows, int workerCount, int worker);

class RowGroups {
 public:
  // Starts the worker pool. schema and layout must outlive the result.
  static MaybeError create(const Schema& schema, FileLayout& layout, int workerCount, std::unique_ptr<RowGroups>& out);

  // A row group's page lists grow by every flush's pages. At its first
  // flush they are sized for as many such flushes as fill a row group, up to
  // kMaxReservedPages each, so that they fill memory in place instead of
  // being copied into ever larger memory; the size is kept across row groups.
  static constexpr std::size_t kMaxReservedPages = std::size_t{1} << 16;

  RowGroups(const RowGroups&) = delete;
  RowGroups& operator=(const RowGroups&) = delete;
  ~RowGroups();

  // Read by the workers during a flush; change only between flushes.
  RowGroupSettings& settings() { return settings_; }

  // Encodes the rows of the batch that context stands for, one slice per
  // worker, merges the pages in worker order, and closes the open row group
  // when its page bytes plus batchEstimate reach the row-group size, or at
  // stop, provided it holds a page. The error is the first worker error in
  // worker order, else the sink's error of the close.
  MaybeError flush(const void* context, SliceConverter convert, std::size_t rows, std::int64_t batchEstimate,
                   bool stop);

  std::int64_t bufferedPageBytes() const { return bufferedPageBytes_; }
  std::int64_t rowGroupRows() const { return rowGroupRows_; }
  // One entry per leaf column, in schema order.
  const std::vector<ChunkPages>& openRowGroup() const { return open_; }

 private:
  struct Worker {
    std::vector<ColumnValues> values;
    PageScratch scratch;
    // The bytes of this worker's pages in the open row group. Only the
    // worker's thread touches it while the pool runs: it fills it in rounds
    // and faults memory in ahead between them.
    PageStore store;
    // Set when the row group has been written; the worker clears the store
    // at the start of its next round.
    bool storeWritten = false;
    // One page list per leaf column.
    std::vector<std::vector<PageRecord>> pages;
    MaybeError error;
  };
  struct FlushJob;

  RowGroups(const Schema& schema, FileLayout& layout);
  static void encodeTask(void* job, int worker);
  static bool prefaultStep(void* self, int worker);
  void encodeSlice(FlushJob& job, int worker);
  void encodeColumns(FlushJob& job, int worker);
  void reservePageLists();
  bool holdsPages() const;
  MaybeError closeRowGroup();

  const Schema& schema_;
  FileLayout& layout_;
  RowGroupSettings settings_;
  std::unique_ptr<WorkerPool> pool_;
  std::vector<Worker> workers_;
  std::vector<ChunkPages> open_;
  // Per leaf column; made on first use in a row group, dropped at its close.
  std::vector<std::optional<DictionaryRecord>> dictionaries_;
  // The dictionary pages' bytes, built when the row group closes.
  PageStore dictionaryPageStore_;
  std::int64_t bufferedPageBytes_ = 0;
  std::int64_t rowGroupRows_ = 0;
};

}  // namespace samplerows::parquet
