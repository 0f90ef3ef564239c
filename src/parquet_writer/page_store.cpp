#include "parquet_writer/page_store.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace samplerows::parquet {
namespace {

// Blocks start on a transparent huge page boundary, so that where the kernel
// offers huge pages one fault brings in a whole block instead of 512.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

PageStore::PageStore(PageStore&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      current_(std::exchange(other.current_, 0)),
      used_(std::exchange(other.used_, 0)) {}

PageStore& PageStore::operator=(PageStore&& other) noexcept {
  if (this != &other) {
    release();
    blocks_ = std::exchange(other.blocks_, {});
    current_ = std::exchange(other.current_, 0);
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

PageStore::~PageStore() { release(); }

PageStore::Block PageStore::map(std::size_t size) {
  // Mapped with a huge page's slack, then trimmed to an aligned start.
  const std::size_t mapped = size + kHugePage;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = roundUp(address, kHugePage);
  if (aligned > address) munmap(start, aligned - address);
  const std::uintptr_t end = address + mapped;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  // Only advice: without huge pages the block is simply faulted in by pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return {reinterpret_cast<char*>(aligned), size};
}

void PageStore::unmap(Block block) { munmap(block.data, block.size); }

void PageStore::release() {
  for (const Block& block : blocks_) unmap(block);
  blocks_.clear();
  current_ = 0;
  used_ = 0;
}

std::string_view PageStore::add(std::string_view first, std::string_view second) {
  const std::size_t size = first.size() + second.size();
  char* at = nullptr;
  if (size > kBlockSize) {
    // Placed before the block being filled, which stays current.
    blocks_.reserve(blocks_.size() + 1);
    const Block own = map(roundUp(size, kHugePage));
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(current_), own);
    ++current_;
    at = own.data;
  } else {
    if (current_ < blocks_.size() && used_ + size > blocks_[current_].size) {
      ++current_;
      used_ = 0;
    }
    if (current_ == blocks_.size()) {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(map(kBlockSize));
    }
    at = blocks_[current_].data + used_;
    used_ += size;
  }
  if (!first.empty()) std::memcpy(at, first.data(), first.size());
  if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
  return {at, size};
}

void PageStore::clear() {
  std::size_t kept = 0;
  for (const Block& block : blocks_) {
    if (block.size == kBlockSize) {
      blocks_[kept++] = block;
    } else {
      unmap(block);
    }
  }
  blocks_.resize(kept);
  current_ = 0;
  used_ = 0;
}

std::size_t PageStore::reservedBytes() const {
  std::size_t total = 0;
  for (const Block& block : blocks_) total += block.size;
  return total;
}

}  // namespace samplerows::parquet
