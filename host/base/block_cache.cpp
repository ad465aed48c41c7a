#include "block_cache.h"

#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A kept block's first bytes link it to the next of its size.
struct Kept {
  Kept* next;
};

// The kept blocks of one size; a shelf with none is free for another size. A frame allocates a
// few dozen sizes, the same ones frame after frame.
struct Shelf {
  size_t size;
  Kept* first;
};
constexpr int kShelves = 128;

// Constant-initialised: allocations made before main, and after it, find it ready.
struct Cache {
  SRWLOCK lock = SRWLOCK_INIT;
  int caches = 0;     // BlockCaches alive
  size_t budget = 0;  // theirs together
  size_t kept = 0;
  Shelf shelves[kShelves] = {};
};
Cache cache;

class Locked {
 public:
  Locked() { AcquireSRWLockExclusive(&cache.lock); }
  ~Locked() { ReleaseSRWLockExclusive(&cache.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Large blocks are made in whole pages, so that sizes a few bytes apart share a shelf.
size_t Rounded(size_t n) { return n <= SIZE_MAX - 4095 ? (n + 4095) & ~size_t(4095) : n; }

size_t KeptNow() {
  Locked locked;
  return cache.kept;
}

// Frees every kept block.
void ReleaseKept() {
  Kept* all = nullptr;
  {
    Locked locked;
    for (Shelf& shelf : cache.shelves) {
      while (Kept* block = shelf.first) {
        shelf.first = block->next;
        block->next = all;
        all = block;
      }
    }
    cache.kept = 0;
  }
  while (all) {
    Kept* next = all->next;
    std::free(all);
    all = next;
  }
}

// Keeps the block of n bytes when a cache has room for it and the runtime's block holds that
// many bytes; false when the caller is to free it.
bool Keep(void* p, size_t n) {
  if (n < kCachedBlock) return false;
  size_t size = Rounded(n);
  if (_msize(p) < size) return false;  // not made here: a module's, or from before a cache
  Locked locked;
  if (cache.caches == 0 || cache.kept + size > cache.budget) return false;
  Shelf* onto = nullptr;  // the shelf of its size, else the first empty one
  for (Shelf& shelf : cache.shelves) {
    if (shelf.first && shelf.size == size) {
      onto = &shelf;
      break;
    }
    if (!shelf.first && !onto) onto = &shelf;
  }
  if (!onto) return false;  // every shelf holds another size
  onto->size = size;
  Kept* block = static_cast<Kept*>(p);
  block->next = onto->first;
  onto->first = block;
  cache.kept += size;
  return true;
}

}  // namespace

void* AllocateBlock(size_t n) {
  if (n < kCachedBlock) return std::malloc(n > 0 ? n : 1);
  size_t size = n;
  {
    Locked locked;
    if (cache.caches > 0) {
      size = Rounded(n);
      for (Shelf& shelf : cache.shelves)
        if (shelf.first && shelf.size == size) {
          Kept* block = shelf.first;
          shelf.first = block->next;
          cache.kept -= size;
          return block;
        }
    }
  }
  void* block = std::malloc(size);
  if (!block && KeptNow() > 0) {  // what is kept may be what this needs
    ReleaseKept();
    block = std::malloc(size);
  }
  return block;
}

void FreeBlock(void* p, size_t n) {
  if (p && !Keep(p, n)) std::free(p);
}

BlockCache::BlockCache(size_t budget) : budget_(budget) {
  Locked locked;
  ++cache.caches;
  cache.budget += budget_;
}

BlockCache::~BlockCache() {
  bool last;
  {
    Locked locked;
    cache.budget -= budget_;
    last = --cache.caches == 0;
  }
  if (last) ReleaseKept();
}

void BlockCache::KeepNoMore() {
  Locked locked;
  cache.budget -= budget_;
  budget_ = 0;
}

size_t BlockCache::KeptBytes() { return KeptNow(); }
