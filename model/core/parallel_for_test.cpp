#include "core/parallel_for.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/fatal.h"

TEST(ParallelFor, VisitsEveryIndexOnce) {
  std::vector<int> hits(1000, 0);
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
