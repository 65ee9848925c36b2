#include "analysis/distributional_analysis.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WeightedDeciles, TwentyRowsOfWeightOneAndEqualKeys) {
  // Keys in descending order, rows 10 and 11 equal: rank order is row 20,
  // 19, ..., 12, then 10 before 11 (row order), then 9, ..., 1.
  Vec1<double> keys(20), weights(20);
  for (int r = 1; r <= 20; ++r) {
    keys(r) = 21 - r;
    weights(r) = 1;
  }
  keys(11) = keys(10);
  std::vector<bool> counted(21, true);
  const std::vector<std::int32_t> d = weighted_deciles(keys, counted, weights);
  // Decile 1 takes the first three rows in rank order, deciles 2 to 9 two
  // each, decile 10 the last.
  EXPECT_EQ(d[20], 1);
  EXPECT_EQ(d[19], 1);
  EXPECT_EQ(d[18], 1);
  EXPECT_EQ(d[17], 2);
  EXPECT_EQ(d[16], 2);
  // Rows 10 and 11 are 10th and 11th in rank order (the equal keys in row
  // order): both in decile 5; row 9 follows in decile 6.
  EXPECT_EQ(d[10], 5);
  EXPECT_EQ(d[11], 5);
  EXPECT_EQ(d[9], 6);
  EXPECT_EQ(d[2], 9);
  EXPECT_EQ(d[1], 10);
}

TEST(WeightedDeciles, FewerThanTwentyCountedRowsAreAllInTheFirst) {
  Vec1<double> keys(21), weights(21);
  std::vector<bool> counted(22, true);
  for (int r = 1; r <= 21; ++r) {
    keys(r) = r;
    weights(r) = 1;
  }
  counted[5] = counted[7] = false;  // 19 counted
  const std::vector<std::int32_t> d = weighted_deciles(keys, counted, weights);
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(d[static_cast<std::size_t>(r)], r == 5 || r == 7 ? -1 : 1);
}

}  // namespace
