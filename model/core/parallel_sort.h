#pragma once
// Sorting of a vector whose elements are all distinct under the order (each
// carries its row, say), so that the sorted vector is one and the same however
// the work is shared: runs of the vector are sorted in parallel and then
// merged pairwise, the merges of a round in parallel. A short vector is
// sorted on the calling thread.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/parallel_for.h"

inline constexpr std::size_t kParallelSortMinimum = 2048;

template <typename T, typename Less = std::less<T>>
void parallel_sort_distinct(std::vector<T>& v, Less less = Less{}) {
  const std::size_t n = v.size();
  const auto threads = static_cast<std::size_t>(std::max(max_threads(), 1));
  if (n < kParallelSortMinimum || threads == 1) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  // Run boundaries fixed by the length alone; the merged result does not depend
  // on them either, as no two elements are equal.
  std::size_t runs = 1;
  while (runs < threads) runs *= 2;
  std::vector<std::size_t> edge(runs + 1);
  for (std::size_t k = 0; k <= runs; ++k) edge[k] = n * k / runs;
  parallel_for(0, static_cast<std::int64_t>(runs), Schedule::kDynamic, [&](int, std::int64_t k) {
    std::sort(v.begin() + static_cast<std::ptrdiff_t>(edge[static_cast<std::size_t>(k)]),
              v.begin() + static_cast<std::ptrdiff_t>(edge[static_cast<std::size_t>(k) + 1]), less);
  });
  std::vector<T> other(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &other;
  for (std::size_t width = 1; width < runs; width *= 2) {
    const auto pairs = static_cast<std::int64_t>(runs / (2 * width));
    parallel_for(0, pairs, Schedule::kDynamic, [&](int, std::int64_t j) {
      const std::size_t a = edge[static_cast<std::size_t>(j) * 2 * width];
      const std::size_t m = edge[static_cast<std::size_t>(j) * 2 * width + width];
      const std::size_t b = edge[static_cast<std::size_t>(j + 1) * 2 * width];
      std::merge(from->begin() + static_cast<std::ptrdiff_t>(a),
                 from->begin() + static_cast<std::ptrdiff_t>(m),
                 from->begin() + static_cast<std::ptrdiff_t>(m),
                 from->begin() + static_cast<std::ptrdiff_t>(b),
                 to->begin() + static_cast<std::ptrdiff_t>(a), less);
    });
    std::swap(from, to);
  }
  if (from != &v) v.swap(*from);
}
