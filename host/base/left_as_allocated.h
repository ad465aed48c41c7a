// An allocator for containers whose elements are written before they are read: an element made
// without a value is left as the allocator gave it, where std::allocator would clear it. Sizing
// or growing such a container then costs no pass over its memory, which for fresh memory is one
// thread faulting in every page of it. An element given a value is made from it as usual.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
struct LeftAsAllocated : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = LeftAsAllocated<U>;
  };
  LeftAsAllocated() = default;
  template <typename U>
  LeftAsAllocated(const LeftAsAllocated<U>&) noexcept {}
  // Bytes, and plain values such as a colour's four floats, are theirs as soon as the memory is.
  template <typename U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>,
                  "only plain values may be left as allocated");
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
