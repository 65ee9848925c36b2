/*
 * Compares the radix sort with a stable comparison ranking of the same values, on short lists
 * picked for their edge cases and on long random ones, and then checks that a NaN is refused.
 */
#include "analysis/ascending_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/ranking.h"

namespace {

// The order a stable comparison ranking gives, 0-based.
std::vector<std::int32_t> ranked(const std::vector<double>& values) {
  const auto n = static_cast<std::int32_t>(values.size());
  std::vector<std::int32_t> rank(values.size()), work(values.size());
  merge_rank(values.data(), rank.data(), n, work.data());
  // merge_rank counts positions from 1 and AscendingOrder from 0, so each rank drops by one before
  // the two are compared.
  for (std::int32_t& r : rank) --r;
  return rank;
}

std::vector<std::int32_t> sorted(const std::vector<double>& values) {
  AscendingOrder a;
  EXPECT_TRUE(a.sort(values.data(), static_cast<std::int32_t>(values.size())));
  return {a.order.begin(), a.order.begin() + static_cast<std::ptrdiff_t>(values.size())};
}

TEST(AscendingOrder, IsTheStableRankingOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> lists = {
      {},
      {5.0},
      {3.0, 1.0, 2.0, 1.0, 3.0},                   // ties keep list order
      {0.0, -0.0, 0.0, -0.0, -1e-300, 1e-300},     // -0 is 0
      {inf, -inf, 1e308, -1e308, 0.5, -0.5, inf},  // the ends of the reals
      {2.0, 2.0, 2.0, 2.0},                        // every digit shared
      {-3.5, -3.25, -3.5, 4.0, 4.0 + 1e-15, 4.0},  // negatives, neighbours
  };
  for (const auto& values : lists) EXPECT_EQ(sorted(values), ranked(values));
  // Long lists of few distinct values and of spread ones, one working area
  // reused across lengths.
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> few(-3, 3);
  std::normal_distribution<double> spread(0.0, 1e4);
  AscendingOrder a;
  // The longest list comes second, so the one working area first grows and then shrinks to 77
  // entries; anything left over from a longer sort would show as a wrong order.
  for (int n : {1000, 23211, 77}) {
    for (int kind = 0; kind < 2; ++kind) {
      std::vector<double> values(static_cast<std::size_t>(n));
      // Kind 0 draws from only seven values, -0.75 to 0.75 in steps of 0.25, so long runs of ties
      // test stability; kind 1 spreads the values so that many digits differ.
      for (double& v : values) v = kind == 0 ? few(rng) * 0.25 : spread(rng);
      ASSERT_TRUE(a.sort(values.data(), n));
      EXPECT_EQ(std::vector<std::int32_t>(a.order.begin(), a.order.begin() + n), ranked(values))
          << n << " kind " << kind;
    }
  }
}

TEST(AscendingOrder, RefusesANaN) {
  // The NaN stands second, so the sort has already taken in a value when it refuses.
  const std::vector<double> values = {1.0, std::nan(""), 0.0};
  AscendingOrder a;
  EXPECT_FALSE(a.sort(values.data(), 3));
}

}  // namespace
