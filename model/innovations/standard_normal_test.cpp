#include "innovations/standard_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
double box_muller_cosine(double u1, double u2) {
  return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(6.283185307 * u2);
}
}  // namespace

TEST(StandardNormal, TwoByThreeFillsRowByRowFromTwelveDrawsAfterTheReseed) {
  UniformGenerator generator, twin;
  generator.use_seed(99);
  twin.use_seed(99);
  Array2<double> m(2, 3);
  draw_standard_normal_matrix(generator, m);

  twin.reseed();  // the re-seed that draw_standard_normal_matrix makes
  std::vector<double> u(12);
  twin.fill(u);
  const int order[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(m(order[k][0], order[k][1]), box_muller_cosine(u[2 * k], u[2 * k + 1]))
        << "element " << order[k][0] << "," << order[k][1];
  // Exactly twelve draws were consumed.
  EXPECT_EQ(generator.draw(), twin.draw());

  Array2<double> empty(0, 3);
  const auto before = generator.state();
  generator.with_stream([&](LecuyerStream& s) { fill_standard_normal(s, empty.data(), 0, 3); });
  EXPECT_EQ(generator.state(), before);
}

TEST(StandardNormal, MillionDrawsHaveMeanZeroAndVarianceOne) {
  UniformGenerator generator;
  generator.use_seed(314159);
  Array2<double> m(1000, 1000);
  draw_standard_normal_matrix(generator, m);
  double sum = 0.0, sum_sq = 0.0;
  for (double x : m.storage()) {
    ASSERT_TRUE(std::isfinite(x));
    sum += x;
  }
  const double n = static_cast<double>(m.size());
  const double mean = sum / n;
  for (double x : m.storage()) sum_sq += (x - mean) * (x - mean);
  // Five standard errors: 1/sqrt(n) for the mean, sqrt(2/n) for the variance.
  EXPECT_NEAR(mean, 0.0, 5e-3);
  EXPECT_NEAR(sum_sq / (n - 1), 1.0, 5 * 1.42e-3);
}
