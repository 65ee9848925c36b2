/*
 * Checks the parallel loops, and the sort built on them, against what serial code would give: one
 * visit per index, a fatal stop that reaches the caller, and one sorted order at several thread
 * counts.
 */
#include "core/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/parallel_sort.h"
#include "testing/thread_count.h"

TEST(ParallelFor, VisitsEveryIndexOnce) {
  std::vector<int> hits(1000, 0);
  // The plain int elements need no lock, since no two bodies are given the same index.
  parallel_for(0, 1000, Schedule::kDynamic, [&](int, std::int64_t i) { hits[i] += 1; });
  for (int h : hits) EXPECT_EQ(h, 1);
}

TEST(ParallelFor, FatalStopReachesTheCaller) {
  try {
    parallel_for(0, 100, Schedule::kStatic, [&](int, std::int64_t i) {
      if (i == 37) fatal_stop({"problem in row 37"});
    });
    FAIL() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines().at(0), "problem in row 37");
  }
}

// Distinct pairs (many equal first members, the second a row number) sort to
// the order of a serial sort at 1, 3 and 8 threads; short vectors as well.
TEST(ParallelSortDistinct, SameOrderAsASerialSortAtEveryThreadCount) {
  for (const std::size_t n : {std::size_t{10}, std::size_t{5000}, std::size_t{40001}}) {
    std::vector<std::pair<long long, int>> v;
    std::uint32_t state = 7;
    for (std::size_t k = 0; k < n; ++k) {
      state = state * 1664525u + 1013904223u;
      v.emplace_back(static_cast<long long>((state >> 8) % 97), static_cast<int>(k));
    }
    std::vector<std::pair<long long, int>> expected = v;
    std::sort(expected.begin(), expected.end());
    // At 3 threads the long vectors are cut into 4 runs and merged in 2 rounds, ending in the
    // vector itself; at 8 threads, 8 runs take 3 rounds and end in the second buffer, which is
    // swapped in.
    for (const int threads : {1, 3, 8}) {
      ScopedThreadCount count(threads);
      std::vector<std::pair<long long, int>> sorted = v;
      parallel_sort_distinct(sorted);
      EXPECT_EQ(sorted, expected) << n << " values at " << threads << " threads";
    }
  }
}
