// Where the pages of the open row group keep their bytes until it is
// written: blocks that outlive the row group, so the next one fills memory
// that is already in place instead of taking fresh memory page by page.
// Fresh memory is dear to fault in, so the thread that fills a store can
// also fault in the memory ahead of its entries while it has nothing else
// to do (prefaultStep).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace samplerows::parquet {

class PageStore {
 public:
  // Blocks start small, since a short file needs little, and double up to
  // kBlockSize. Every such block is kept across clear(); an entry larger
  // than kBlockSize gets a block of its own, released by clear().
  static constexpr std::size_t kFirstBlockSize = std::size_t{256} << 10;
  static constexpr std::size_t kBlockSize = std::size_t{2} << 20;

  PageStore() = default;
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;
  PageStore(PageStore&& other) noexcept;
  PageStore& operator=(PageStore&& other) noexcept;
  ~PageStore();

  // Stores first immediately followed by second; the view stays valid until
  // clear() or destruction. Throws std::bad_alloc when no memory is left.
  std::string_view add(std::string_view first, std::string_view second);

  // Forgets every entry and keeps the blocks of standard size for the next ones.
  void clear();

  // Faults in the next kPrefaultStep bytes of the memory that entries will
  // fill after the current ones, mapping the next block when the memory in
  // place ends sooner. False, with nothing done, once kPrefaultAhead bytes
  // past the last entry are in place, or when the memory cannot be mapped
  // or populated. Never throws; only the thread that adds may call it.
  static constexpr std::size_t kPrefaultStep = std::size_t{16} << 10;
  static constexpr std::size_t kPrefaultAhead = std::size_t{128} << 10;
  bool prefaultStep();

  // The bytes of memory the store holds in blocks, used or not.
  std::size_t reservedBytes() const;

 private:
  struct Block {
    char* data = nullptr;
    std::size_t size = 0;
  };
  static Block map(std::size_t size);
  static void unmap(Block block);
  char* place(std::size_t size);
  void release();
  // The bytes from the end of the last entry up to the prefault frontier,
  // counted up to kPrefaultAhead.
  std::size_t prefaultedAhead() const;

  // Filled in order; blocks_[current_] is being filled, used_ bytes of it so far.
  std::vector<Block> blocks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
  std::size_t nextBlockSize_ = kFirstBlockSize;
  // The entries larger than kBlockSize.
  std::vector<Block> ownBlocks_;
  // Everything before byte frontierBytes_ of blocks_[frontierBlock_] is
  // faulted in, as far as the entries have not gone further.
  std::size_t frontierBlock_ = 0;
  std::size_t frontierBytes_ = 0;
  bool canPrefault_ = true;
};

}  // namespace samplerows::parquet
