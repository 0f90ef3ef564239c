#include "parquet_writer/page_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace samplerows::parquet {
namespace {

constexpr std::size_t kMemoryPage = 4096;

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

PageStore::PageStore(PageStore&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      current_(std::exchange(other.current_, 0)),
      used_(std::exchange(other.used_, 0)),
      nextBlockSize_(std::exchange(other.nextBlockSize_, kFirstBlockSize)),
      ownBlocks_(std::exchange(other.ownBlocks_, {})),
      frontierBlock_(std::exchange(other.frontierBlock_, 0)),
      frontierBytes_(std::exchange(other.frontierBytes_, 0)),
      canPrefault_(std::exchange(other.canPrefault_, true)) {}

PageStore& PageStore::operator=(PageStore&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = std::exchange(other.blocks_, {});
    current_ = std::exchange(other.current_, 0);
    used_ = std::exchange(other.used_, 0);
    nextBlockSize_ = std::exchange(other.nextBlockSize_, kFirstBlockSize);
    ownBlocks_ = std::exchange(other.ownBlocks_, {});
    frontierBlock_ = std::exchange(other.frontierBlock_, 0);
    frontierBytes_ = std::exchange(other.frontierBytes_, 0);
    canPrefault_ = std::exchange(other.canPrefault_, true);
  }
  return *this;
}

PageStore::~PageStore() { release(); }

// Plain pages, not transparent huge ones: a huge page is faulted in whole,
// which takes milliseconds on some machines, while the prefault steps bring
// in a few pages at a time between a worker's rounds.
PageStore::Block PageStore::map(std::size_t size) {
  void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  // Only advice, for kernels that give huge pages unasked.
  madvise(start, size, MADV_NOHUGEPAGE);
  return {static_cast<char*>(start), size};
}

void PageStore::unmap(Block block) { munmap(block.data, block.size); }

void PageStore::release() {
  clear();
  for (const Block& block : blocks_) unmap(block);
  blocks_.clear();
  frontierBlock_ = 0;
  frontierBytes_ = 0;
}

char* PageStore::place(std::size_t size) {
  if (size > kBlockSize) {
    ownBlocks_.reserve(ownBlocks_.size() + 1);
    ownBlocks_.push_back(map(roundUp(size, kBlockSize)));
    return ownBlocks_.back().data;
  }
  // A kept block too small for this entry is passed over until the next clear().
  while (current_ < blocks_.size() && used_ + size > blocks_[current_].size) {
    ++current_;
    used_ = 0;
  }
  if (current_ == blocks_.size()) {
    std::size_t blockSize = nextBlockSize_;
    while (blockSize < size) blockSize *= 2;
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(map(blockSize));
    nextBlockSize_ = std::min(blockSize * 2, kBlockSize);
  }
  char* at = blocks_[current_].data + used_;
  used_ += size;
  return at;
}

std::string_view PageStore::add(std::string_view first, std::string_view second) {
  const std::size_t size = first.size() + second.size();
  char* at = place(size);
  if (!first.empty()) std::memcpy(at, first.data(), first.size());
  if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
  return {at, size};
}

void PageStore::clear() {
  for (const Block& block : ownBlocks_) unmap(block);
  ownBlocks_.clear();
  current_ = 0;
  used_ = 0;
}

std::size_t PageStore::prefaultedAhead() const {
  if (frontierBlock_ < current_ || (frontierBlock_ == current_ && frontierBytes_ <= used_)) return 0;
  if (frontierBlock_ == current_) return frontierBytes_ - used_;
  std::size_t ahead = blocks_[current_].size - used_;
  for (std::size_t b = current_ + 1; b < frontierBlock_ && ahead < kPrefaultAhead; ++b) ahead += blocks_[b].size;
  return ahead + frontierBytes_;
}

bool PageStore::prefaultStep() {
  const std::size_t ahead = prefaultedAhead();
  if (!canPrefault_ || ahead >= kPrefaultAhead) return false;
  // Entries that reached the frontier faulted their memory in themselves.
  if (ahead == 0) {
    frontierBlock_ = current_;
    frontierBytes_ = used_;
  }
  if (frontierBlock_ < blocks_.size() && frontierBytes_ == blocks_[frontierBlock_].size) {
    ++frontierBlock_;
    frontierBytes_ = 0;
  }
  if (frontierBlock_ == blocks_.size()) {
    // The block place() would map next; it takes it as a kept block.
    try {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(map(nextBlockSize_));
    } catch (const std::bad_alloc&) {
      canPrefault_ = false;
      return false;
    }
    nextBlockSize_ = std::min(nextBlockSize_ * 2, kBlockSize);
  }
  const Block& block = blocks_[frontierBlock_];
  const std::size_t start = frontierBytes_ / kMemoryPage * kMemoryPage;
  const std::size_t end = std::min(start + kPrefaultStep, block.size);
  // Populating keeps what the memory holds: the page bytes before the
  // frontier, read meanwhile by the thread writing the row group, stay intact.
  if (madvise(block.data + start, end - start, MADV_POPULATE_WRITE) != 0) {
    canPrefault_ = false;
    return false;
  }
  frontierBytes_ = end;
  return true;
}

std::size_t PageStore::reservedBytes() const {
  std::size_t total = 0;
  for (const Block& block : blocks_) total += block.size;
  for (const Block& block : ownBlocks_) total += block.size;
  return total;
}

}  // namespace samplerows::parquet
