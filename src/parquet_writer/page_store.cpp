#include "parquet_writer/page_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace samplerows::parquet {
namespace {

// Blocks of a huge page's size start on a huge page boundary and are advised
// for transparent huge pages: where the kernel offers them, one fault brings
// in a whole block instead of 512. Smaller blocks are faulted in by pages,
// which costs less for the little that a short file fills.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

PageStore::PageStore(PageStore&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      current_(std::exchange(other.current_, 0)),
      used_(std::exchange(other.used_, 0)),
      nextBlockSize_(std::exchange(other.nextBlockSize_, kFirstBlockSize)),
      ownBlocks_(std::exchange(other.ownBlocks_, {})) {}

PageStore& PageStore::operator=(PageStore&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = std::exchange(other.blocks_, {});
    current_ = std::exchange(other.current_, 0);
    used_ = std::exchange(other.used_, 0);
    nextBlockSize_ = std::exchange(other.nextBlockSize_, kFirstBlockSize);
    ownBlocks_ = std::exchange(other.ownBlocks_, {});
  }
  return *this;
}

PageStore::~PageStore() { release(); }

PageStore::Block PageStore::map(std::size_t size) {
  const bool huge = size % kHugePage == 0;
  // A huge block is mapped with a huge page's slack, then trimmed to an
  // aligned start.
  const std::size_t mapped = huge ? size + kHugePage : size;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  if (!huge) return {static_cast<char*>(start), size};
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = roundUp(address, kHugePage);
  if (aligned > address) munmap(start, aligned - address);
  const std::uintptr_t end = address + mapped;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  // Only advice: without huge pages the block is faulted in by pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return {reinterpret_cast<char*>(aligned), size};
}

void PageStore::unmap(Block block) { munmap(block.data, block.size); }

void PageStore::release() {
  clear();
  for (const Block& block : blocks_) unmap(block);
  blocks_.clear();
}

char* PageStore::place(std::size_t size) {
  if (size > kBlockSize) {
    ownBlocks_.reserve(ownBlocks_.size() + 1);
    ownBlocks_.push_back(map(roundUp(size, kHugePage)));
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

std::size_t PageStore::reservedBytes() const {
  std::size_t total = 0;
  for (const Block& block : blocks_) total += block.size;
  for (const Block& block : ownBlocks_) total += block.size;
  return total;
}

}  // namespace samplerows::parquet
