// Where the pages of the open row group keep their bytes until it is
// written: blocks that outlive the row group, so the next one fills memory
// that is already in place instead of taking fresh memory page by page.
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

  // Filled in order; blocks_[current_] is being filled, used_ bytes of it so far.
  std::vector<Block> blocks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
  std::size_t nextBlockSize_ = kFirstBlockSize;
  // The entries larger than kBlockSize.
  std::vector<Block> ownBlocks_;
};

}  // namespace samplerows::parquet
