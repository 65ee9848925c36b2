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

  ArrayN() { extents_.fill(0); }

  template <typename... Extents>
  explicit ArrayN(Extents... extents) {
    static_assert(sizeof...(Extents) == Rank, "one extent per dimension");
    resize(extents...);
  }

  // Re-shapes and fills every element with T{}; negative extents count as 0.
  template <typename... Extents>
  void resize(Extents... extents) {
    static_assert(sizeof...(Extents) == Rank, "one extent per dimension");
    std::array<Index, Rank> e{static_cast<Index>(extents)...};
    Index total = 1;
    for (std::size_t d = 0; d < Rank; ++d) {
      if (e[d] < 0) e[d] = 0;
      extents_[d] = e[d];
      total *= e[d];
    }
    const auto count = static_cast<std::size_t>(total);
    if constexpr (std::is_trivially_copyable_v<T>) {
      // A large new block is faulted in by all threads before the fill, which
      // then writes to pages already mapped.
      if (count > data_.capacity() && count * sizeof(T) >= kPrefaultBytes) {
        std::vector<T> fresh;
        fresh.reserve(count);
        prefault_pages_in_parallel(fresh.data(), count * sizeof(T));
        fresh.assign(count, T{});
        data_.swap(fresh);
        return;
      }
    }
    data_.assign(count, T{});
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
  std::vector<T>& storage() { return data_; }
  const std::vector<T>& storage() const { return data_; }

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
  std::array<Index, Rank> extents_{};
  std::vector<T> data_;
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
