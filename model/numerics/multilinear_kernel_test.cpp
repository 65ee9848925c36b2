#include "numerics/multilinear_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "numerics/interpolation_test_support.h"

namespace {

using namespace interpolation_testing;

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
      EXPECT_NEAR(result, f(x), 1e-10 * (1.0 + std::fabs(f(x)))) << "d = " << d;
    }
  }
}

// Points a few millionths to a few thousandths of a step from a node, where
// some corners weigh less than 0.001 / 2^d: the result is still the
// multilinear interpolant (a constant stays that constant), and values that
// rise along the first axis give results that rise with the first
// coordinate, from the node on.
TEST(MultilinearKernel, CornersOfSmallWeightNearANodeAreReadWhenTheyHoldValues) {
  InterpolationScratch scratch;
  for (int d = 1; d <= 4; ++d) {
    std::vector<GridAxisRecord> axes;
    for (int k = 0; k < d; ++k) axes.push_back(make_grid_axis(0.0, 3.0 + k, 4 + k));
    // A value-function-like level with a small rise along axis 1 (a
    // thousandth of the level per step) and a larger one along the others.
    const Function rising = [](const std::vector<double>& x) {
      double v = 5.0 + 0.005 * x[0];
      for (std::size_t k = 1; k < x.size(); ++k) v += 0.3 * x[k];
      return v;
    };
    const auto values = grid_values(axes, rising);
    const std::vector<double> constant(values.size(), 5.0);
    std::vector<double> x(d);
    for (int k = 1; k < d; ++k) x[k] = node_coordinate(axes[k], 2) + 0.9 / axes[k].step;
    double previous = -1e300;
    for (int i = 0; i <= 400; ++i) {
      const double fraction = i <= 200 ? 1e-6 * i : 2e-4 + 2e-5 * (i - 200);  // to 0.0042 steps
      x[0] = node_coordinate(axes[0], 2) + fraction / axes[0].step;
      double result = 0.0, level = 0.0;
      ASSERT_EQ(INTERP_LIN(values.data(), static_cast<int>(values.size()), d, axes.data(),
                           x.data(), 1, &result, scratch),
                0);
      ASSERT_EQ(INTERP_LIN(constant.data(), static_cast<int>(constant.size()), d, axes.data(),
                           x.data(), 1, &level, scratch),
                0);
      EXPECT_NEAR(level, 5.0, 1e-14) << "d = " << d << ", fraction " << fraction;
      EXPECT_NEAR(result, rising(x), 1e-13) << "d = " << d << ", fraction " << fraction;
      EXPECT_GE(result, previous) << "d = " << d << ", fraction " << fraction;
      if (HasFailure()) return;  // the first point that fails is enough
      previous = result;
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
      {"missing corner of weight below 0.0005 is left out", 1.0004, 3, 0, 20.0},
      {"corner of weight below 0.0005 with a value is read", 1.0004, 0, 0, 20.004},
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
