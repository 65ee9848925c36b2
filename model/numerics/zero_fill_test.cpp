#include "numerics/zero_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "testing/fatal_lines.h"

namespace {

template <typename T>
Vec1<T> filled(const std::vector<T>& values) {
  Vec1<T> v(static_cast<std::int64_t>(values.size()));
  for (std::size_t k = 0; k < values.size(); ++k) v(static_cast<std::int64_t>(k) + 1) = values[k];
  return v;
}

template <typename T>
std::vector<T> elements(const Vec1<T>& v) {
  return std::vector<T>(v.data(), v.data() + v.size());
}

// Both kinds of vector, from the count that clears nothing to the whole
// vector: only the first n change, and a NaN among them is cleared too.
TEST(ZeroFill, ClearsTheFirstNElementsAndNoOthers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> integers;
    std::vector<double> reals;
  };
  const Case cases[] = {
      {-3, {7, -2, 5, 9, 4}, {0.5, nan, -1.5, 2e300, 3.0}},
      {0, {7, -2, 5, 9, 4}, {0.5, nan, -1.5, 2e300, 3.0}},
      {1, {0, -2, 5, 9, 4}, {0.0, nan, -1.5, 2e300, 3.0}},
      {3, {0, 0, 0, 9, 4}, {0.0, 0.0, 0.0, 2e300, 3.0}},
      {5, {0, 0, 0, 0, 0}, {0.0, 0.0, 0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    Vec1<std::int32_t> integers = filled<std::int32_t>({7, -2, 5, 9, 4});
    Vec1<double> reals = filled<double>({0.5, nan, -1.5, 2e300, 3.0});
    zero_first_integers(c.n, integers);
    zero_first_reals(c.n, reals);
    EXPECT_EQ(elements(integers), c.integers) << c.n;
    const std::vector<double> got = elements(reals);
    for (std::size_t k = 0; k < got.size(); ++k) {
      if (std::isnan(c.reals[k]))
        EXPECT_TRUE(std::isnan(got[k])) << c.n << " " << k;
      else
        EXPECT_EQ(got[k], c.reals[k]) << c.n << " " << k;
    }
    // A cleared real is +0, not -0.
    for (std::int32_t k = 1; k <= c.n; ++k) EXPECT_FALSE(std::signbit(reals(k))) << c.n << " " << k;
  }
}

// An empty vector takes a count of 0; one element more than the vector holds
// stops before anything is written.
TEST(ZeroFill, ACountBeyondTheVectorStopsAndWritesNothing) {
  Vec1<std::int32_t> none;
  zero_first_integers(0, none);
  Vec1<std::int32_t> integers = filled<std::int32_t>({1, 2});
  Vec1<double> reals = filled<double>({1.5, 2.5});
  const std::vector<std::string> expected{"asked to set 3 elements to zero in a vector of 2",
                                          kContactSupport};
  EXPECT_EQ(fatal_lines([&] { zero_first_integers(3, integers); }), expected);
  EXPECT_EQ(fatal_lines([&] { zero_first_reals(3, reals); }), expected);
  EXPECT_EQ(elements(integers), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(elements(reals), (std::vector<double>{1.5, 2.5}));
}

}  // namespace
