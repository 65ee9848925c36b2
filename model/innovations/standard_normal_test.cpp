#include "innovations/standard_normal.h"

#include <gtest/gtest.h>
#include <omp.h>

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

// The fills run in chunks on parallel threads: matrices and vectors of many
// chunks (and a last, partial one) hold at one thread and at eight exactly the
// values of the stream drawn in turn, and leave the stream where the draws in
// turn leave it.
TEST(StandardNormal, ParallelFillsGiveTheDrawsInTurnAtOneAndEightThreads) {
  const struct {
    int rows, columns;
  } shapes[] = {{300, 70}, {1, 20000}, {20000, 1}, {3, 5}};
  for (int threads : {1, 8}) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    for (const auto& shape : shapes) {
      LecuyerStream stream(77, 3), twin(77, 3);
      Array2<double> m(shape.rows, shape.columns);
      fill_standard_normal(stream, m.data(), shape.rows, shape.columns);
      bool same = true;
      for (int i = 1; i <= shape.rows; ++i)
        for (int j = 1; j <= shape.columns; ++j) {
          const double u1 = twin.next(), u2 = twin.next();
          same = same && m(i, j) == box_muller_cosine(u1, u2);
        }
      EXPECT_TRUE(same) << shape.rows << " x " << shape.columns << " at " << threads;
      EXPECT_EQ(stream.next(), twin.next()) << shape.rows << " x " << shape.columns;

      std::vector<double> u(static_cast<std::size_t>(shape.rows) * shape.columns + 11);
      fill_uniform_in_parallel(stream, u);
      bool in_turn = true;
      for (double v : u) in_turn = in_turn && v == twin.next();
      EXPECT_TRUE(in_turn) << u.size() << " uniforms at " << threads;
      EXPECT_EQ(stream.next(), twin.next()) << u.size() << " uniforms";
    }
    omp_set_num_threads(saved);
  }
}
