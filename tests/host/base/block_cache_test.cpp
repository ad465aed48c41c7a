// Large blocks kept while a BlockCache lives: handed to the next allocation of their size,
// within the budget, never to two owners at once, and all freed when the cache goes. Blocks
// that a module made (the runtime's, to their exact size) and blocks freed as a module frees
// them stay the runtime's business. This program links the host's operator new and delete.
#include "block_cache.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

const size_t kSize = 300000;  // a large block: 74 pages

TEST(BlockCache, AFreedBlockGoesToTheNextAllocationOfItsSize) {
  ASSERT_EQ(BlockCache::KeptBytes(), 0u);
  {
    BlockCache cache(size_t(8) << 20);
    uintptr_t first;
    {
      std::vector<char> a(kSize);
      first = reinterpret_cast<uintptr_t>(a.data());
    }
    EXPECT_GE(BlockCache::KeptBytes(), kSize);
    std::vector<char> b(kSize - 100);  // the same pages
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()), first);
    EXPECT_EQ(BlockCache::KeptBytes(), 0u);
    std::vector<char> c(kSize);  // none kept now: a block of its own
    EXPECT_NE(reinterpret_cast<uintptr_t>(c.data()), first);
  }
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
  // Without a cache nothing is kept.
  { std::vector<char> d(kSize); }
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
}

TEST(BlockCache, KeepsNoMoreThanItsBudgetAndFreesAllAtItsEnd) {
  {
    BlockCache cache(size_t(1) << 20);
    {
      std::vector<std::vector<char>> blocks;
      for (int i = 0; i < 5; ++i) blocks.emplace_back(size_t(256) << 10);
    }
    EXPECT_EQ(BlockCache::KeptBytes(), size_t(1) << 20);  // four of the five
    { std::vector<char> small(1000); }                    // small blocks are never kept
    EXPECT_EQ(BlockCache::KeptBytes(), size_t(1) << 20);
  }
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
}

// What these free came from other allocation functions, as a module's blocks do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
TEST(BlockCache, OnceItKeepsNoMoreItStillHandsOutWhatItKept) {
  BlockCache cache(size_t(8) << 20);
  uintptr_t kept;
  {
    std::vector<char> a(kSize);
    kept = reinterpret_cast<uintptr_t>(a.data());
  }
  cache.KeepNoMore();
  { std::vector<char> b(2 * kSize); }  // freed, not kept
  EXPECT_EQ(BlockCache::KeptBytes(), (kSize + 4095) / 4096 * 4096);
  std::vector<char> c(kSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c.data()), kept);
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
}

TEST(BlockCache, BlocksOfModulesStayTheRuntimes) {
  BlockCache cache(size_t(8) << 20);
  // A module's block, made to its exact size and freed by the host's code with its size: it
  // holds fewer bytes than the host's blocks of that size, so it is freed, not kept.
  void* module = std::malloc(kSize);
  ASSERT_NE(module, nullptr);
  ASSERT_LT(_msize(module), (kSize + 4095) / 4096 * 4096);
  ::operator delete(module, kSize);
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
  // The host's block, freed by a module's code: the runtime takes it back as any other.
  void* host = ::operator new(kSize);
  std::free(host);
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
  EXPECT_NE(HeapValidate(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, nullptr), 0);
}
#pragma GCC diagnostic pop

TEST(BlockCache, AnAllocationThatFailsFreesWhatIsKeptFirst) {
  BlockCache cache(size_t(8) << 20);
  { std::vector<char> a(kSize); }
  ASSERT_GT(BlockCache::KeptBytes(), 0u);
  const size_t huge = size_t(2000) << 20;  // more than a 32-bit program has in one piece
  EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
  EXPECT_EQ(BlockCache::KeptBytes(), 0u);
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
}

// Threads take and give back blocks of a few sizes at once; each fills its block with its own
// pattern and finds it whole before giving it back: a block handed to two owners would not be.
TEST(BlockCache, ABlockHasOneOwnerAtATime) {
  BlockCache cache(size_t(16) << 20);
  const size_t sizes[] = {kCachedBlock, kSize, size_t(1) << 20};
  std::atomic<int> broken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        std::vector<unsigned> block(sizes[(t + i) % 3] / sizeof(unsigned));
        unsigned mark = unsigned(t) << 16 | unsigned(i);
        for (unsigned& v : block) v = mark;
        std::this_thread::yield();
        for (unsigned v : block)
          if (v != mark) {
            ++broken;
            break;
          }
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_LE(BlockCache::KeptBytes(), size_t(16) << 20);
}

}  // namespace
