#include "core/arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/nint.h"

TEST(Arrays, ColumnMajorOneBased) {
  Array3<double> a(2, 3, 4);
  EXPECT_EQ(a.size(), 24);
  a(2, 1, 1) = 1.0;
  a(1, 2, 1) = 2.0;
  a(1, 1, 2) = 3.0;
  EXPECT_EQ(a.data()[1], 1.0);
  EXPECT_EQ(a.data()[2], 2.0);
  EXPECT_EQ(a.data()[6], 3.0);
  EXPECT_EQ(a.offset(2, 3, 4), 23u);
}

TEST(Arrays, NegativeExtentIsEmpty) {
  Vec1<double> v(-3);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.extent(1), 0);
}

TEST(Nint, HalvesAwayFromZero) {
  const struct {
    double x;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {0.5, 1}, {-0.5, -1}, {0.0, 0}, {80.6, 81}};
  for (const auto& c : cases) EXPECT_EQ(nint(c.x), c.expected) << c.x;
}

TEST(Nint, AgreesWithTheLibraryRoundingEverywhere) {
  // Next to halves, where adding 0.5 would round wrongly, at the ends of the
  // int range, beyond it, and over a sweep of ordinary values.
  std::vector<double> xs = {0.49999999999999994, -0.49999999999999994, 0.5000000000000001,
                            1.5, -1.5, 4503599627370495.5, 2147483646.5, -2147483646.5,
                            2147483647.4, -2147483648.4, 1e12 + 0.5, -7e15 - 0.5,
                            std::nextafter(2.5, 0.0), std::nextafter(-2.5, 0.0)};
  for (int k = -200000; k <= 200000; ++k) xs.push_back(k * 0.0625 + k * 1e-7);
  for (double x : xs) {
    if (std::fabs(x) < 2147483647.0) {
      EXPECT_EQ(nint(x), static_cast<int>(std::lround(x))) << x;
    }
    EXPECT_EQ(nint64(x), std::llround(x)) << x;
  }
}
