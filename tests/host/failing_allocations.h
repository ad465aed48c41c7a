// A test program's operator new, replaced by one that fails the allocations the test picks: it
// throws std::bad_alloc wherever FailsAllocation(size), which the test defines, says so. Only
// the program's own code allocates through it; a module or an SDK library has its own. Include
// this in one source file of the program.
#pragma once

#include <cstdlib>
#include <new>

bool FailsAllocation(size_t size);

void* operator new(size_t size) {
  if (FailsAllocation(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// What these free came from the malloc above, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
