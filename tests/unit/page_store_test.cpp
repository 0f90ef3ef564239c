#include "parquet_writer/page_store.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace samplerows::parquet {
namespace {

constexpr std::size_t kFirst = PageStore::kFirstBlockSize;
constexpr std::size_t kBlock = PageStore::kBlockSize;

// A text of the given size whose bytes depend on seed, so that entries
// overwriting one another would show.
std::string pattern(std::size_t size, std::size_t seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return text;
}

struct Entry {
  std::string first;
  std::string second;
  std::string_view stored;
};

// Adds entries of the given sizes (split into two parts) and returns them.
std::vector<Entry> fill(PageStore& store, const std::vector<std::size_t>& sizes) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Entry entry{pattern(sizes[i] / 3, i), pattern(sizes[i] - sizes[i] / 3, i + 1), {}};
    entry.stored = store.add(entry.first, entry.second);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void expectIntact(const std::vector<Entry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].stored, entries[i].first + entries[i].second) << "entry " << i;
  }
}

TEST(PageStoreTest, EntriesStayIntactAcrossBlocks) {
  PageStore store;
  // About three full-size blocks' worth, with sizes that do not divide a
  // block, so entries meet the end of every block.
  std::vector<std::size_t> sizes;
  std::size_t total = 0;
  for (; total < 3 * kBlock; total += sizes.back()) sizes.push_back(1000 + sizes.size() % 7 * 613);
  const std::vector<Entry> entries = fill(store, sizes);
  expectIntact(entries);
  // Blocks of 256 KiB, 512 KiB, 1 MiB, then 2 MiB each.
  EXPECT_EQ(store.reservedBytes(), kFirst + 2 * kFirst + 4 * kFirst + 3 * kBlock);
}

TEST(PageStoreTest, EdgeSizedEntries) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::size_t reserved;
  };
  const std::vector<Case> cases = {
      {"empty entries", {0, 0, 5, 0}, kFirst},
      {"exactly the first block", {kFirst, 1}, kFirst + 2 * kFirst},
      {"the first block less one byte, then two bytes", {kFirst - 1, 2}, kFirst + 2 * kFirst},
      // The first block doubles until it holds the entry.
      {"larger than the first block", {kFirst + 1}, 2 * kFirst},
      {"exactly a full-size block", {kBlock, 1}, kBlock + kBlock},
      // A larger entry gets a block of its own, a whole number of full-size
      // blocks; the block being filled goes on.
      {"larger than a full-size block", {100, kBlock + 1, 200}, kFirst + 2 * kBlock},
      {"larger than a full-size block first", {3 * kBlock, 10}, 3 * kBlock + kFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageStore store;
    const std::vector<Entry> entries = fill(store, c.sizes);
    expectIntact(entries);
    EXPECT_EQ(store.reservedBytes(), c.reserved);
  }
}

TEST(PageStoreTest, ClearKeepsTheStandardBlocksForReuse) {
  PageStore store;
  const std::vector<std::size_t> sizes(3000, 1500);
  fill(store, sizes);
  const std::size_t standard = store.reservedBytes();
  store.add(pattern(kBlock + 10, 0), "");
  EXPECT_EQ(store.reservedBytes(), standard + 2 * kBlock);

  store.clear();
  // The oversized block is released, the standard ones are kept and refilled.
  EXPECT_EQ(store.reservedBytes(), standard);
  const std::vector<Entry> again = fill(store, sizes);
  expectIntact(again);
  EXPECT_EQ(store.reservedBytes(), standard);

  // A kept block too small for an entry is passed over, not grown.
  store.clear();
  const std::vector<Entry> large = fill(store, {kFirst + 1, 10});
  expectIntact(large);
  EXPECT_EQ(store.reservedBytes(), standard);
}

TEST(PageStoreTest, MovingKeepsTheEntries) {
  PageStore store;
  const std::vector<Entry> entries = fill(store, {10, 20, 30});
  PageStore moved(std::move(store));
  expectIntact(entries);
  PageStore assigned;
  fill(assigned, {5});
  assigned = std::move(moved);
  expectIntact(entries);
  EXPECT_EQ(assigned.reservedBytes(), kFirst);
  const std::vector<Entry> more = fill(assigned, {40});
  expectIntact(entries);
  expectIntact(more);
}

// Steps until the store reports that enough is in place, at most limit steps.
int prefaultFully(PageStore& store, int limit = 1000) {
  int steps = 0;
  while (steps < limit && store.prefaultStep()) ++steps;
  return steps;
}

// Whether every memory page of [start, start + size) is resident.
bool resident(const char* start, std::size_t size) {
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(start) / pageSize * pageSize;
  const auto end = reinterpret_cast<std::uintptr_t>(start) + size;
  std::vector<unsigned char> pages((end - first + pageSize - 1) / pageSize);
  if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0) return false;
  for (unsigned char page : pages) {
    if ((page & 1) == 0) return false;
  }
  return true;
}

constexpr std::size_t kAhead = PageStore::kPrefaultAhead;
constexpr std::size_t kStep = PageStore::kPrefaultStep;

TEST(PageStoreTest, PrefaultingBringsInTheMemoryAheadOfTheLastEntry) {
  PageStore store;
  // An empty store maps its first block and faults in its start.
  EXPECT_EQ(prefaultFully(store), static_cast<int>(kAhead / kStep));
  EXPECT_EQ(store.reservedBytes(), kFirst);
  EXPECT_FALSE(store.prefaultStep());

  const std::vector<Entry> first = fill(store, {1000});
  EXPECT_TRUE(resident(first[0].stored.data(), kAhead));
  // The entries fill the memory in place; the frontier moves on with them.
  const std::vector<Entry> more = fill(store, {kAhead - 1000});
  EXPECT_GT(prefaultFully(store), 0);
  const char* end = more[0].stored.data() + more[0].stored.size();
  EXPECT_TRUE(resident(end, kAhead));
  expectIntact(first);
  expectIntact(more);
  EXPECT_EQ(store.reservedBytes(), kFirst);
}

TEST(PageStoreTest, PrefaultingMapsTheNextBlockAndTheEntriesUseIt) {
  PageStore store;
  // The first block ends within the distance kept ahead.
  fill(store, {kFirst - kAhead / 2});
  prefaultFully(store);
  EXPECT_EQ(store.reservedBytes(), kFirst + 2 * kFirst);
  // The next entry does not fit the first block: it goes to the mapped one,
  // which is resident, instead of a block of its own.
  const std::vector<Entry> next = fill(store, {kAhead});
  expectIntact(next);
  EXPECT_TRUE(resident(next[0].stored.data(), kAhead / 4));
  EXPECT_EQ(store.reservedBytes(), kFirst + 2 * kFirst);
}

TEST(PageStoreTest, AfterClearTheKeptBlocksNeedNoPrefaulting) {
  PageStore store;
  fill(store, std::vector<std::size_t>(400, 1500));
  prefaultFully(store);
  const std::size_t reserved = store.reservedBytes();
  store.clear();
  EXPECT_FALSE(store.prefaultStep());
  EXPECT_EQ(store.reservedBytes(), reserved);
  // A store that was moved from starts over.
  PageStore moved(std::move(store));
  EXPECT_FALSE(moved.prefaultStep());
  EXPECT_TRUE(store.prefaultStep());
}

}  // namespace
}  // namespace samplerows::parquet
