#include "numerics/multilinear_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "numerics/interpolation_test_support.h"

namespace {

using namespace interpolation_testing;

// Sum of the corner weights of x's cell at or below the kernel's threshold.
double skipped_corner_weight(const std::vector<GridAxisRecord>& axes, const std::vector<double>& x) {
  const int d = static_cast<int>(axes.size());
  std::vector<double> f(d);
  for (int k = 0; k < d; ++k) {
    const double p = (x[k] - axes[k].lower) * axes[k].step;  // 0-based position
    f[k] = p - std::min(std::floor(p), axes[k].count - 2.0);
  }
  const double threshold = 0.001 / (1 << d);
  double skipped = 0.0;
  for (int corner = 0; corner < (1 << d); ++corner) {
    double w = 1.0;
    for (int k = 0; k < d; ++k) w *= (corner >> k & 1) ? f[k] : 1.0 - f[k];
    if (w <= threshold) skipped += std::fabs(w);
  }
  return skipped;
}

TEST(MultilinearKernel, ExactOnMultilinearFunctionsInOneToSevenDimensions) {
  std::mt19937 rng(11);
  InterpolationScratch scratch(1);
  for (int d = 1; d <= 7; ++d) {
    const auto axes = random_axes(d, d <= 4 ? 6 : 4, rng);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    std::vector<double> a(d), b(d);
    for (int k = 0; k < d; ++k) a[k] = 1.5 + coef(rng), b[k] = coef(rng);
    // A product of affine factors plus an affine part: multilinear.
    const Function f = [&](const std::vector<double>& x) {
      double product = 1.0, sum = 0.5;
      for (int k = 0; k < d; ++k) product *= a[k] + b[k] * x[k], sum += b[k] * x[k];
      return product + sum;
    };
    const auto values = grid_values(axes, f);
    for (int trial = 0; trial < 40; ++trial) {
      const auto x = random_point(axes, rng);
      double result = -1.0;
      ASSERT_EQ(INTERP_LIN(values.data(), static_cast<int>(values.size()), d, axes.data(), x.data(),
                           1, &result, scratch),
                0);
      // Exact but for the corners lighter than 0.001 / 2^d, which are not
      // read (their weight stays in the divisor).
      const double skipped = skipped_corner_weight(axes, x);
      double largest = 0.0;
      for (double v : values) largest = std::max(largest, std::fabs(v));
      EXPECT_NEAR(result, f(x), 1e-10 * (1.0 + std::fabs(f(x))) + 2.0 * skipped * largest)
          << "d = " << d;
    }
  }
}

TEST(MultilinearKernel, GuardAndThresholdCases) {
  // One axis 0..4 with five nodes of values 10, 20, 30, 40, 50.
  const GridAxisRecord axis = make_grid_axis(0.0, 4.0, 5);
  struct Case {
    const char* name;
    double x;
    int missing_node;  // 0: none
    int status;
    double result;
  };
  const Case cases[] = {
      {"on a node, neighbours missing", 2.0, 2, 0, 30.0},
      {"on a node, other neighbour missing", 2.0, 4, 0, 30.0},
      {"upper bound is the last cell, fraction 1", 4.0, 4, 0, 50.0},
      {"missing corner of weight below 0.0005 is not read", 1.0004, 3, 0, 0.9996 * 20.0},
      {"missing corner of weight above 0.0005 is read", 1.0006, 3, 1, 0.9994 * 20.0},
      {"missing lower corner", 1.5, 2, 1, 0.0},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    std::vector<double> values = {10, 20, 30, 40, 50};
    if (c.missing_node > 0) values[c.missing_node - 1] = -999.0;
    double result = 0.0;
    const int status = INTERP_LIN(values.data(), 5, 1, &axis, &c.x, 1, &result, scratch);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_NEAR(result, c.result, 1e-12) << c.name;
  }
}

TEST(MultilinearKernel, PositionJustBelowTwoTakesCellTwo) {
  // p = 2 - 2^-52: p + eps is exactly 2, the fraction is -2^-52, the corner
  // above has a weight just below 0 and is skipped, so node 3 is never read.
  const GridAxisRecord axis = make_grid_axis(1.0, 3.0, 3);  // position = x
  const double x = std::nextafter(2.0, 0.0);
  const std::vector<double> values = {-999.0, 7.0, -999.0};
  InterpolationScratch scratch;
  double result = 0.0;
  EXPECT_EQ(INTERP_LIN(values.data(), 3, 1, &axis, &x, 1, &result, scratch), 0);
  EXPECT_NEAR(result, 7.0, 1e-14);
}

TEST(MultilinearKernel, MissingValueStopsTheBatchWithPartialSum) {
  const GridAxisRecord axis = make_grid_axis(0.0, 2.0, 3);
  const std::vector<double> values = {10.0, -999.0, 30.0};
  const double points[3] = {0.0, 0.25, 2.0};
  double results[3] = {-1, -1, -1};
  InterpolationScratch scratch;
  EXPECT_EQ(INTERP_LIN(values.data(), 3, 1, &axis, points, 3, results, scratch), 1);
  EXPECT_DOUBLE_EQ(results[0], 10.0);
  EXPECT_DOUBLE_EQ(results[1], 0.75 * 10.0);  // the corner read before the missing one
  EXPECT_DOUBLE_EQ(results[2], 0.0);
}

TEST(MultilinearKernel, WeightsFarFromOneStop) {
  // A point one and a half steps beyond the axis: the weights sum to -2.
  const GridAxisRecord axis = make_grid_axis(0.0, 1.0, 2);
  const std::vector<double> values = {1.0, 2.0};
  const double x = 2.5;
  InterpolationScratch scratch;
  double result = 0.0;
  expect_stop([&] { INTERP_LIN(values.data(), 2, 1, &axis, &x, 1, &result, scratch); },
              {"problem in weighting values for linear interpolation"});
}

}  // namespace
