/*
 * Checks the cubic kernel against functions and small tables whose results are known
 * independently. Random quadratics cover the plain cubic sum and the end condition in up to seven
 * dimensions, and hand-made tables of four nodes lead one point into each of the kernel's choices.
 * The last tests cover the two ways a call ends early: a missing value, reported by the status,
 * and an axis too short for the end condition, which stops the run.
 */
#include "numerics/cubic_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numerics/interpolation_test_support.h"
#include "numerics/multilinear_kernel.h"

namespace {

using namespace interpolation_testing;

// Keys' weights by node offset, written apart from the kernel so that its own weights are tested
// too. At f = 0.3 they are -0.0735, 0.8155, 0.2895 and -0.0315, which sum to 1; at f = 0 only
// offset 0 counts.
double keys(int offset, double f) {
  const double f2 = f * f, f3 = f2 * f;
  switch (offset) {
    case -1: return (-f3 + 2 * f2 - f) / 2;
    case 0: return (3 * f3 - 5 * f2 + 2) / 2;
    case 1: return (-3 * f3 + 4 * f2 + f) / 2;
    default: return (f3 - f2) / 2;
  }
}

TEST(CubicKernel, ExactOnQuadraticsInOneToSevenDimensionsBoundaryCellsIncluded) {
  std::mt19937 rng(7);
  // One scratch serves every dimension count, since the kernel reserves room for d at each call.
  InterpolationScratch scratch(1);
  for (int d = 1; d <= 7; ++d) {
    const auto axes = random_axes(d, d <= 4 ? 6 : 4, rng);
    std::uniform_real_distribution<double> coef(0.5, 1.5), small(-0.1, 0.1);
    std::vector<double> slope(d), curve(d);
    for (int k = 0; k < d; ++k) slope[k] = coef(rng), curve[k] = small(rng);
    const double cross = small(rng);
    // Rising in every dimension, so the outer ring never overshoots the cell
    // by the guard's factor and the cubic sum is always taken.
    const Function f = [&](const std::vector<double>& x) {
      // The cross term couples the first and last dimensions; with d = 1 it would only be another
      // square. The function stays quadratic along each axis, which both the weights and the end
      // condition reproduce exactly.
      double v = 2.0 + (d > 1 ? cross * x[0] * x[d - 1] : 0.0);
      for (int k = 0; k < d; ++k) v += slope[k] * x[k] + curve[k] * x[k] * x[k];
      return v;
    };
    const auto values = grid_values(axes, f);
    // A point in seven dimensions has 4^7 = 16384 stencil entries, so it gets fewer trials.
    for (int trial = 0; trial < (d == 7 ? 15 : 40); ++trial) {
      const auto x = random_point(axes, rng);
      double result = 0.0;
      ASSERT_EQ(INTERP_CUBIC(values.data(), static_cast<int>(values.size()), d, axes.data(), 0,
                             x.data(), 1, &result, scratch),
                0);
      EXPECT_NEAR(result, f(x), 1e-9 * (1.0 + std::fabs(f(x)))) << "d = " << d;
    }
  }
}

TEST(CubicKernel, OneDimensionalCases) {
  // Four nodes at 0, 1, 2, 3; the point's fraction is 0.3 in its cell.
  const GridAxisRecord axis = make_grid_axis(0.0, 3.0, 4);
  // Must equal the fraction of x in every case whose expected result calls cubic: 0.3, 1.3 and
  // 2.3.
  const double f = 0.3;
  auto cubic = [&](double vm1, double v0, double v1, double v2) {
    return keys(-1, f) * vm1 + keys(0, f) * v0 + keys(1, f) * v1 + keys(2, f) * v2;
  };
  struct Case {
    const char* name;
    std::vector<double> values;
    double x;
    int non_negative;
    int status;
    double result;
  };
  // The guard compares the outer overshoot with the inner range. For 1, 1, 1.1, 2 it is 0.9 / 0.1
  // = 9, above 5, so the result is 0.7 * 1 + 0.3 * 1.1 = 1.03. Ending in 1.5 gives 4 and keeps the
  // cubic sum.
  const Case cases[] = {
      {"interior node: the node's value", {5, 1, 9, -3}, 1.0, 0, 0, 1.0},
      {"inner values equal: that value", {1e6, 2, 2, -1e6}, 1.3, 0, 0, 2.0},
      {"overshoot ratio 9: multilinear", {1.0, 1.0, 1.1, 2.0}, 1.3, 0, 0, 1.03},
      {"overshoot ratio 4: cubic", {1.0, 1.0, 1.1, 1.5}, 1.3, 0, 0, cubic(1.0, 1.0, 1.1, 1.5)},
      {"first cell: end condition at offset -1", {1, 2, 3.5, 5}, 0.3, 0, 0,
       cubic(3 * 1 - 3 * 2 + 3.5, 1, 2, 3.5)},
      {"upper bound: last node", {1, 2, 3.5, 5}, 3.0, 0, 0, 5.0},
      {"last cell: end condition at offset 2", {1, 2, 3.5, 5}, 2.3, 0, 0,
       cubic(2, 3.5, 5, 3 * 5 - 3 * 3.5 + 2)},
      {"negative cubic kept", {0.4, 0.0, 0.1, 0.3}, 1.3, 0, 0, cubic(0.4, 0.0, 0.1, 0.3)},
      {"negative cubic replaced by multilinear", {0.4, 0.0, 0.1, 0.3}, 1.3, 1, 0, 0.03},
      {"missing outer node of weight 0", {-999, 1, 9, -3}, 1.0, 0, 1, 0.0},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    // Starts at -1 so that the 0 expected for the missing node must come from the kernel.
    double result = -1.0;
    const int status = INTERP_CUBIC(c.values.data(), 4, 1, &axis, c.non_negative, &c.x, 1, &result,
                                    scratch);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_NEAR(result, c.result, 1e-12) << c.name;
  }
  // Confirms that the cubic sum, about -0.0099, is negative; otherwise the two cases on negative
  // results would test nothing.
  EXPECT_LT(cubic(0.4, 0.0, 0.1, 0.3), 0.0);
}

TEST(CubicKernel, MissingValueLeavesCurrentAndLaterPointsZero) {
  const GridAxisRecord axis = make_grid_axis(0.0, 5.0, 6);
  const std::vector<double> values = {1, 2, 3, 4, -999, 6};
  // The first point uses nodes 1 to 3 only. The second needs nodes 2 to 5 and meets the marker.
  // The third would be computable but comes after the failure, so it stays 0.
  const double points[3] = {0.5, 2.5, 0.2};
  double results[3] = {-1, -1, -1};
  InterpolationScratch scratch;
  EXPECT_EQ(INTERP_CUBIC(values.data(), 6, 1, &axis, 0, points, 3, results, scratch), 1);
  EXPECT_NEAR(results[0], 1.5, 1e-12);
  EXPECT_EQ(results[1], 0.0);
  EXPECT_EQ(results[2], 0.0);
}

TEST(CubicKernel, TwoPointAxisStops) {
  // The first axis is long enough; the second alone, with two points, must cause the stop.
  const GridAxisRecord axes[2] = {make_grid_axis(0.0, 3.0, 4), make_grid_axis(0.0, 1.0, 2)};
  const std::vector<double> values(8, 1.0);
  const double point[2] = {1.5, 0.5};
  double result = 0.0;
  InterpolationScratch scratch;
  expect_stop([&] { INTERP_CUBIC(values.data(), 8, 2, axes, 0, point, 1, &result, scratch); },
              {"problem in approximating boundary condition in cubic interpolation"});
}

}  // namespace
