// Large blocks kept for reuse while a render runs.
//
// Under Wine the C runtime's heap maps each block this large in fresh pages and gives them back
// to the system when it is freed. Frame after frame, a render's pictures, encoders and files
// would fault in tens of megabytes of new pages (a demo frame made about 38 such blocks, 32 MB)
// and unmap them again, and every unmapping stalls each thread of the process. While a
// BlockCache lives, the blocks of at least kCachedBlock bytes that the host's code frees are
// kept, up to its budget, and handed to the next allocation of the same size; they are freed
// when the last BlockCache goes.
//
// The host's operator new and delete do it, through AllocateBlock and FreeBlock, in a program
// linked with allocation_functions.cpp (host.exe is); in one without, nothing is kept. A kept
// block is the C runtime's own, as every block is, so that a module that frees one frees it as
// any other. Only a block given back with its size (as containers give theirs) is kept, and
// only when the runtime says it holds that many bytes: a module's block, made to its exact
// size, is freed.
#pragma once

#include <cstddef>

constexpr size_t kCachedBlock = size_t(64) << 10;

class BlockCache {
 public:
  // Keeps at most `budget` bytes at once, beside those of any other BlockCache alive.
  explicit BlockCache(size_t budget);
  ~BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // Keeps no more blocks; those kept are still handed out until it goes.
  void KeepNoMore();

  // The bytes kept now, by every BlockCache.
  static size_t KeptBytes();

 private:
  size_t budget_;
};

// A block of n bytes from the C runtime's heap, or a kept one of its size; null when there is
// no memory for it.
void* AllocateBlock(size_t n);
// Keeps or frees a block that AllocateBlock made for n bytes, or that a module's code made.
void FreeBlock(void* p, size_t n);
