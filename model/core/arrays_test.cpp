#include "core/arrays.h"

#include <gtest/gtest.h>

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
