// The host's replaceable allocation functions: every block its own code makes comes from the
// C runtime's heap through the block cache. A block freed without its size is freed: there is
// no telling whether the runtime's block holds a size class of its own.
#include <cstdlib>
#include <new>

#include "block_cache.h"

namespace {

void* AllocateOrThrow(size_t n) {
  for (;;) {
    if (void* p = AllocateBlock(n)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(size_t n) noexcept {
  try {
    return AllocateOrThrow(n);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(size_t n) { return AllocateOrThrow(n); }
void* operator new[](size_t n) { return AllocateOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t n) noexcept { FreeBlock(p, n); }
void operator delete[](void* p, size_t n) noexcept { FreeBlock(p, n); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
