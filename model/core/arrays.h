#pragma once
// One-based, column-major arrays: element (i, j, ...) of an array with
// extents (n1, n2, ...) sits at offset (i-1) + n1*((j-1) + n2*(...)), the
// first index fastest. Bounds are checked only where MODEL_BOUNDS_CHECKS is
// defined (Debug builds), so hot loops pay nothing in Release.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/page_prefault.h"
#include "core/zeroed_allocator.h"

#ifdef MODEL_BOUNDS_CHECKS
#include <cstdio>
#include <cstdlib>
#define MODEL_BOUNDS_ASSERT(cond)                                                \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::fprintf(stderr, "index out of bounds: %s (%s:%d)\n", #cond, __FILE__, \
                   __LINE__);                                                    \
      std::abort();                                                              \
    }                                                                            \
  } while (0)
#else
#define MODEL_BOUNDS_ASSERT(cond) ((void)0)
#endif

template <typename T, std::size_t Rank>
class ArrayN {
 public:
  using Index = std::int64_t;
  using Storage = ArrayStorage<T>;

  ArrayN() { extents_.fill(0); }

  template <typename... Extents>
  explicit ArrayN(Extents... extents) {
    static_assert(sizeof...(Extents) == Rank, "one extent per dimension");
    resize(extents...);
  }

  // Re-shapes and fills every element with T{}; negative extents count as 0.
  template <typename... Extents>
  void resize(Extents... extents) {
    const std::array<Index, Rank> e = clamped(extents...);
    const std::size_t count = count_of(e);
    if constexpr (std::is_trivially_copyable_v<T>) {
      // A large new block is faulted in by all threads before its first
      // writes, which then find its pages mapped.
      if (count > data_.capacity() && count * sizeof(T) >= kPrefaultBytes) {
        Storage fresh;
        fresh.reserve(count);
        prefault_pages_in_parallel(fresh.data(), count * sizeof(T));
        take_fresh_block(std::move(fresh), extents...);
        return;
      }
    }
    extents_ = e;
    data_.assign(count, T{});
  }

  // Re-shapes as resize() does into `block`, a block that holds no elements,
  // fresh from its reserve() (so every byte of it reads 0) and large enough
  // for the extents. Numbers are not written again: they read 0 as
  // allocated, and the pages not mapped yet stay so until first written.
  template <typename... Extents>
  void take_fresh_block(Storage&& block, Extents... extents) {
    const std::array<Index, Rank> e = clamped(extents...);
    const std::size_t count = count_of(e);
    if (!block.empty() || block.capacity() < count) {
      resize(extents...);
      return;
    }
    if constexpr (std::is_arithmetic_v<T>)
      block.resize(count);  // default-initialised: the zero bytes stay
    else
      block.assign(count, T{});
    data_ = std::move(block);
    extents_ = e;
  }

  void fill(const T& value) { data_.assign(data_.size(), value); }
  void clear() {
    data_.clear();
    data_.shrink_to_fit();
    extents_.fill(0);
  }

  // An array is "allocated" once it has been given a shape, even an empty one.
  bool empty() const { return data_.empty(); }
  Index size() const { return static_cast<Index>(data_.size()); }
  Index extent(std::size_t dim) const { return extents_[dim - 1]; }
  const std::array<Index, Rank>& extents() const { return extents_; }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  Storage& storage() { return data_; }
  const Storage& storage() const { return data_; }
  // A copy of the elements in storage order.
  std::vector<T> to_vector() const { return std::vector<T>(data_.begin(), data_.end()); }

  template <typename... Indices>
  T& operator()(Indices... idx) {
    return data_[offset(idx...)];
  }
  template <typename... Indices>
  const T& operator()(Indices... idx) const {
    return data_[offset(idx...)];
  }

  // Zero-based offset of a one-based index tuple.
  template <typename... Indices>
  std::size_t offset(Indices... idx) const {
    static_assert(sizeof...(Indices) == Rank, "one index per dimension");
    const std::array<Index, Rank> i{static_cast<Index>(idx)...};
    Index off = 0;
    for (std::size_t d = Rank; d-- > 0;) {
      MODEL_BOUNDS_ASSERT(i[d] >= 1 && i[d] <= extents_[d]);
      off = off * extents_[d] + (i[d] - 1);
    }
    return static_cast<std::size_t>(off);
  }

  bool in_bounds(const std::array<Index, Rank>& i) const {
    for (std::size_t d = 0; d < Rank; ++d)
      if (i[d] < 1 || i[d] > extents_[d]) return false;
    return true;
  }

 private:
  template <typename... Extents>
  static std::array<Index, Rank> clamped(Extents... extents) {
    static_assert(sizeof...(Extents) == Rank, "one extent per dimension");
    std::array<Index, Rank> e{static_cast<Index>(extents)...};
    for (Index& extent : e)
      if (extent < 0) extent = 0;
    return e;
  }
  static std::size_t count_of(const std::array<Index, Rank>& e) {
    Index total = 1;
    for (const Index extent : e) total *= extent;
    return static_cast<std::size_t>(total);
  }

  std::array<Index, Rank> extents_{};
  Storage data_;
};

template <typename T>
using Vec1 = ArrayN<T, 1>;
template <typename T>
using Array2 = ArrayN<T, 2>;
template <typename T>
using Array3 = ArrayN<T, 3>;
template <typename T>
using Array4 = ArrayN<T, 4>;
template <typename T>
using Array5 = ArrayN<T, 5>;
