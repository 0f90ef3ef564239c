#include "parquet_writer/row_groups.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

namespace samplerows::parquet {

// Made for one flush and shared by its workers.
struct RowGroups::FlushJob {
  RowGroups* self;
  const void* context;
  SliceConverter convert;
  std::size_t rows;
  // Held while one slice's runs of one column find their dictionary indexes.
  std::mutex dictionaryLock;
};

SliceRange workerSlice(std::size_t rows, int workerCount, int worker) {
  const auto workers = static_cast<std::size_t>(workerCount);
  const std::size_t length = (rows + workers - 1) / workers;
  const std::size_t begin = std::min(static_cast<std::size_t>(worker) * length, rows);
  return {begin, std::min(begin + length, rows)};
}

RowGroups::RowGroups(const Schema& schema, FileLayout& layout)
    : schema_(schema), layout_(layout), open_(schema.columns.size()), dictionaries_(schema.columns.size()) {}

MaybeError RowGroups::create(const Schema& schema, FileLayout& layout, int workerCount,
                             std::unique_ptr<RowGroups>& out) {
  std::unique_ptr<RowGroups> groups(new RowGroups(schema, layout));
  // In place before the threads start: their idle steps use them.
  groups->workers_.resize(static_cast<std::size_t>(workerCount > 0 ? workerCount : 0));
  for (Worker& worker : groups->workers_) worker.pages.resize(schema.columns.size());
  if (MaybeError error = WorkerPool::start(workerCount, groups->pool_, &RowGroups::prefaultStep, groups.get())) {
    return error;
  }
  out = std::move(groups);
  return std::nullopt;
}

RowGroups::~RowGroups() {
  // The workers' idle steps use their stores until the threads are stopped.
  pool_.reset();
}

bool RowGroups::prefaultStep(void* self, int worker) {
  return static_cast<RowGroups*>(self)->workers_[static_cast<std::size_t>(worker)].store.prefaultStep();
}

void RowGroups::encodeTask(void* job, int worker) {
  auto& flushJob = *static_cast<FlushJob*>(job);
  flushJob.self->encodeSlice(flushJob, worker);
}

void RowGroups::encodeSlice(FlushJob& job, int worker) {
  Worker& state = workers_[static_cast<std::size_t>(worker)];
  if (state.storeWritten) {
    state.store.clear();
    state.storeWritten = false;
  }
  // Nothing escapes a worker: every failure ends up in its error slot.
  try {
    encodeColumns(job, worker);
  } catch (const Error& error) {
    state.error = error;
  } catch (const std::exception& exception) {
    state.error = Error(exception.what());
  } catch (...) {
    state.error = Error("unknown error");
  }
}

void RowGroups::encodeColumns(FlushJob& job, int worker) {
  Worker& state = workers_[static_cast<std::size_t>(worker)];
  const SliceRange slice = workerSlice(job.rows, static_cast<int>(workers_.size()), worker);
  if (slice.begin == slice.end) return;
  if (MaybeError error = job.convert(job.context, slice.begin, slice.end, state.values)) {
    state.error = std::move(error);
    return;
  }
  if (state.values.size() != schema_.columns.size()) {
    state.error = Error("the conversion did not give one value list per column");
    return;
  }
  const RowGroupSettings& settings = settings_;
  for (std::size_t c = 0; c < schema_.columns.size(); ++c) {
    const ColumnDescriptor& column = schema_.columns[c];
    std::vector<PageRecord>& pages = state.pages[c];
    if (column.isDictionary()) {
      // Only finding the runs' indexes touches the shared dictionary.
      planDictionaryPages(state.values[c], settings.pageSize, state.scratch.plan);
      {
        std::lock_guard<std::mutex> lock(job.dictionaryLock);
        std::optional<DictionaryRecord>& dictionary = dictionaries_[c];
        if (!dictionary) {
          dictionary.emplace();
          dictionary->type = column.annotation.type;
        }
        assignDictionaryIndexes(*dictionary, state.scratch.plan);
      }
      assembleDictionaryPages(state.scratch.plan, kIndexBitWidth, settings.codec, state.scratch, state.store, pages);
    } else {
      cutPlainPages(column, state.values[c], settings.pageSize, settings.codec, state.scratch, state.store, pages);
    }
  }
}

MaybeError RowGroups::flush(const void* context, SliceConverter convert, std::size_t rows, std::int64_t batchEstimate,
                            bool stop) {
  if (rows > 0) {
    for (Worker& worker : workers_) worker.error.reset();
    FlushJob job{this, context, convert, rows, {}};
    pool_->run(&RowGroups::encodeTask, &job);
    const bool firstFlush = rowGroupRows_ == 0;

    MaybeError firstError;
    for (Worker& worker : workers_) {
      if (!firstError && worker.error) firstError = std::move(worker.error);
      for (std::size_t c = 0; c < open_.size(); ++c) {
        std::vector<PageRecord>& pages = worker.pages[c];
        for (const PageRecord& page : pages) bufferedPageBytes_ += static_cast<std::int64_t>(page.bytes.size());
        std::vector<PageRecord>& target = open_[c].dataPages;
        target.insert(target.end(), std::make_move_iterator(pages.begin()), std::make_move_iterator(pages.end()));
        pages.clear();
      }
    }
    if (firstFlush) reservePageLists();
    rowGroupRows_ += static_cast<std::int64_t>(rows);
    if (firstError) return firstError;
  }

  // The batch just encoded counts twice here: by its pages and by its estimate.
  if ((bufferedPageBytes_ + batchEstimate >= settings_.rowGroupSize || stop) && holdsPages()) {
    if (MaybeError error = closeRowGroup()) return error;
  }
  layout_.addRows(static_cast<std::int64_t>(rows));
  return std::nullopt;
}

void RowGroups::reservePageLists() {
  // The open row group holds this first flush's pages alone.
  if (bufferedPageBytes_ == 0) return;
  const auto flushes = static_cast<std::size_t>(settings_.rowGroupSize / bufferedPageBytes_ + 1);
  try {
    for (ChunkPages& chunk : open_) {
      chunk.dataPages.reserve(std::min(chunk.dataPages.size() * flushes, kMaxReservedPages));
    }
  } catch (const std::bad_alloc&) {
    // Only a head start: the lists still grow as the pages come.
  }
}

bool RowGroups::holdsPages() const {
  return std::any_of(open_.begin(), open_.end(), [](const ChunkPages& chunk) { return !chunk.dataPages.empty(); });
}

MaybeError RowGroups::closeRowGroup() {
  for (std::size_t c = 0; c < open_.size(); ++c) {
    ChunkPages& chunk = open_[c];
    if (chunk.dataPages.empty() || !isDictionaryEncoding(chunk.dataPages.front().encoding)) continue;
    if (!dictionaries_[c]) continue;
    chunk.dictionaryPage =
        buildDictionaryPage(*dictionaries_[c], settings_.pageSize, settings_.codec, dictionaryPageStore_);
  }
  for (std::optional<DictionaryRecord>& dictionary : dictionaries_) dictionary.reset();
  const std::int64_t rows = rowGroupRows_;
  rowGroupRows_ = 0;
  if (MaybeError error = layout_.writeRowGroup(schema_, open_, rows, settings_.codec)) return error;
  bufferedPageBytes_ = 0;
  for (ChunkPages& chunk : open_) {
    chunk.dictionaryPage.reset();
    chunk.dataPages.clear();
  }
  // No page refers to the stores' bytes any more. Each worker clears its own
  // store at its next round, since it may be faulting memory in meanwhile.
  for (Worker& worker : workers_) worker.storeWritten = true;
  dictionaryPageStore_.clear();
  return std::nullopt;
}

}  // namespace samplerows::parquet
