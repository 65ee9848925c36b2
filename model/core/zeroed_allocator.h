#pragma once
// The allocator of the model's arrays: every block it hands out reads 0.
// Blocks come from calloc, which takes a large block from a fresh mapping of
// the kernel's zero pages without writing it (and clears a recycled one), so
// the numbers of a new array need not be written to start at 0: a first fill
// of several hundred megabytes is then the kernel's page faults alone.
//
// A number constructed without a value is default-initialised: it keeps the
// bytes of its block, 0 in a block fresh from `allocate`. So a vector grown
// by resize() or emplace_back() inside the capacity an earlier, longer size
// left holds that size's old values there, not 0; the arrays refill with
// assign() wherever that can happen.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(std::max_align_t), "calloc aligns to max_align_t only");

  ZeroedAllocator() noexcept = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* block = std::calloc(n == 0 ? 1 : n, sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { std::free(block); }

  template <typename U>
  void construct(U* at) {
    if constexpr (std::is_arithmetic_v<U>)
      ::new (static_cast<void*>(at)) U;
    else
      ::new (static_cast<void*>(at)) U();
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// The element storage of the 1-based arrays.
template <typename T>
using ArrayStorage = std::vector<T, ZeroedAllocator<T>>;
