/*
 * Exercises kernel selection, snapping, extrapolation and the stops of the interpolation entry
 * points on small grids whose results can be worked out by hand. Most tests send points through
 * INTERP_PASS, which may overwrite the coordinates, so each case passes a fresh copy. One scratch
 * object serves successive cases in a test, so its buffers are also reused across different ray
 * lengths.
 */
#include "numerics/interpolation_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/interpolation_test_support.h"

namespace {

using namespace interpolation_testing;
using K = InterpolationKernel;

TEST(InterpolationDispatch, KernelSelectionTable) {
  struct Case {
    std::optional<int> method;
    int cubic_allowed;
    K kernel;
  };
  // Only the value 1 allows the cubic kernel, so 2 falls back to multilinear. Method 0 is a given
  // but unknown code, unlike an absent method, which selects a default.
  const Case cases[] = {
      {1, 1, K::kCubic},          {1, 0, K::kMultilinear},  {1, 2, K::kMultilinear},
      {2, 1, K::kMultilinear},    {2, 0, K::kMultilinear},  {3, 1, K::kNearestNode},
      {3, 0, K::kNearestNode},    {7, 1, K::kNotRecognised}, {0, 1, K::kNotRecognised},
      {std::nullopt, 1, K::kCubic}, {std::nullopt, 0, K::kMultilinear},
  };
  for (const auto& c : cases)
    EXPECT_EQ(select_interpolation_kernel(c.cubic_allowed, c.method), c.kernel)
        << "method " << c.method.value_or(-1) << " cubic_allowed " << c.cubic_allowed;
}

// x^2 on nodes 0..4: the cubic kernel is exact, the multilinear kernel is not,
// the nearest node gives a node's value.
struct Parabola {
  GridAxisRecord axis = make_grid_axis(0.0, 4.0, 5);
  std::vector<double> values = {0, 1, 4, 9, 16};
};

TEST(InterpolationDispatch, EachMethodReachesItsKernel) {
  Parabola g;
  struct Case {
    std::optional<int> method;
    int cubic_allowed;
    int non_negative;
    double result;
  };
  // At 2.6 the multilinear result lies between nodes 2 and 3: 4 + 0.6 * (9 - 4) = 7. The nearest
  // node is 3, with value 9.
  const Case cases[] = {
      {1, 1, 0, 2.6 * 2.6},     {std::nullopt, 1, 1, 2.6 * 2.6}, {std::nullopt, 0, 1, 4 + 0.6 * 5},
      {2, 1, 0, 4 + 0.6 * 5},   {3, 1, 0, 9.0},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    double x = 2.6, result = 0.0;
    EXPECT_EQ(INTERP_PASS(g.values.data(), 5, 1, &g.axis, c.non_negative, &x, 1, &result,
                          c.cubic_allowed, c.method, scratch),
              0);
    EXPECT_NEAR(result, c.result, 1e-12) << "method " << c.method.value_or(-1);
  }
}

TEST(InterpolationDispatch, UnknownMethodStopsOnlyWhenAKernelIsReached) {
  Parabola g;
  InterpolationScratch scratch;
  double x = 1.0, result = 0.0;
  // With no points the call returns 0 before it selects a kernel, so the unknown method 7 goes
  // unnoticed.
  EXPECT_EQ(INTERP_PASS(g.values.data(), 5, 1, &g.axis, 0, &x, 0, &result, 1, 7, scratch), 0);
  expect_stop([&] { INTERP_PASS(g.values.data(), 5, 1, &g.axis, 0, &x, 1, &result, 1, 7, scratch); },
              {"interpolation method not recognised"});
}

TEST(InterpolationDispatch, SnappingNearABound) {
  // Linear data 10 x on 0..4 (step 1): an off-grid point is extrapolated
  // linearly, an on-grid one interpolated; a snapped one is written back.
  const GridAxisRecord axis = make_grid_axis(0.0, 4.0, 5);
  const std::vector<double> values = {0, 10, 20, 30, 40};
  struct Case {
    double x;
    double written_back;
    double result;
  };
  // The tolerance is 1e-4 of a grid step on both sides of a bound, so 3.99995, already inside the
  // grid, is moved to 4 as well.
  const Case cases[] = {
      {4.00005, 4.0, 40.0},    {3.99995, 4.0, 40.0}, {-0.00009, 0.0, 0.0},
      {4.0002, 4.0002, 40.0},  // off the grid: the first correction 0.002 keeps the boundary value
      {2.5, 2.5, 25.0},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    double x = c.x, result = -1.0;
    EXPECT_EQ(INTERP_PASS(values.data(), 5, 1, &axis, 0, &x, 1, &result, 0, std::nullopt, scratch), 0);
    // Exact equality holds because snapping assigns the bound itself, and other coordinates are
    // left untouched.
    EXPECT_EQ(x, c.written_back) << c.x;
    EXPECT_NEAR(result, c.result, 1e-9) << c.x;
  }
}

TEST(InterpolationDispatch, ExtrapolationOffTheGrid) {
  struct Case {
    const char* name;
    int count;      // points of the axis 0..count-1
    double slope;   // data slope * x
    double x;
    double result;
  };
  // R is the number of ray points, floor((count - 1) / 2) but at least 1. For 5 points and x = 4.5
  // the ray reads nodes 4 and 3. Slope 1 gives a single correction of 0.5, too large to accept, so
  // the boundary value 4 is returned; slope 1e-5 gives 5e-6, below the 1e-5 limit, so the
  // corrected value is kept. Seven points add a third ray node, whose zero correction ends the
  // scheme at the linear value.
  const Case cases[] = {
      {"R = 2, first correction 1e-5 or more: boundary value", 5, 1.0, 4.5, 4.0},
      {"R = 2, first correction below 1e-5: linear", 5, 1e-5, 4.5, 4.5e-5},
      {"R = 3, linear data: second correction 0, linear", 7, 1.0, 6.5, 6.5},
      {"R = 3 below the lower bound", 7, 2.0, -0.75, -1.5},
      {"R = 1: boundary value", 3, 1.0, 2.5, 2.0},
      {"R = 1 on four points: boundary value", 4, 1.0, 3.5, 3.0},
      {"two-point axis: boundary value", 2, 1.0, 1.5, 1.0},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    const GridAxisRecord axis = make_grid_axis(0.0, c.count - 1.0, c.count);
    std::vector<double> values;
    for (int i = 0; i < c.count; ++i) values.push_back(c.slope * i);
    double x = c.x, result = -1.0;
    EXPECT_EQ(INTERP_PASS(values.data(), c.count, 1, &axis, 0, &x, 1, &result, 0, 2, scratch), 0)
        << c.name;
    EXPECT_NEAR(result, c.result, 1e-9) << c.name;
  }
}

TEST(InterpolationDispatch, ExtrapolationAlongADiagonalRay) {
  // f = 1 + x + 2 y on a 7 x 9 grid; a point off both axes. Along the ray the
  // data are linear, so the extrapolation returns f at the point.
  const std::vector<GridAxisRecord> axes = {make_grid_axis(0.0, 6.0, 7), make_grid_axis(0.0, 4.0, 9)};
  const Function f = [](const std::vector<double>& x) { return 1 + x[0] + 2 * x[1]; };
  const auto values = grid_values(axes, f);
  // Measured from the centre in half-widths, the point lies at 3.9 / 3 = 1.3 on the first axis and
  // 2.2 / 2 = 1.1 on the second, so the first axis dominates. The ray is read at first coordinates
  // 6, 5 and 4, the second moving in proportion, and extrapolated to 6.9.
  double point[2] = {6.9, 4.2};
  double result = 0.0;
  InterpolationScratch scratch;
  EXPECT_EQ(INTERP_PASS(values.data(), 63, 2, axes.data(), 0, point, 1, &result, 1, std::nullopt,
                        scratch),
            0);
  EXPECT_NEAR(result, f({6.9, 4.2}), 1e-9);
}

TEST(InterpolationDispatch, MissingValueUnderTheRayStopsTheBatch) {
  const GridAxisRecord axis = make_grid_axis(0.0, 4.0, 5);
  const std::vector<double> values = {0, 1, 2, 3, -999};
  // The first point uses nodes 1 and 2 only. The second is off the grid, and its ray starts at the
  // last node, whose value is missing. The third could be interpolated but comes after the
  // failure.
  double points[3] = {1.5, 4.5, 0.5};
  double results[3] = {-1, -1, -1};
  InterpolationScratch scratch;
  EXPECT_EQ(INTERP_PASS(values.data(), 5, 1, &axis, 0, points, 3, results, 0, 2, scratch), 1);
  EXPECT_DOUBLE_EQ(results[0], 1.5);
  // The zeros come from clearing all results at the start of the call, which replaces the -1 set
  // here.
  EXPECT_EQ(results[1], 0.0);
  EXPECT_EQ(results[2], 0.0);
}

TEST(InterpolationDispatch, CoordinateNotANumberStops) {
  Parabola g;
  InterpolationScratch scratch;
  // NaN fails every bound comparison, so it is neither snapped nor counted as on the grid and
  // reaches the extrapolation, which rejects it.
  double x = std::nan(""), result = 0.0;
  expect_stop([&] { INTERP_PASS(g.values.data(), 5, 1, &g.axis, 0, &x, 1, &result, 0, 2, scratch); },
              {"error in XX evaluation"});
}

TEST(InterpolationDispatch, InterpHandsTheBatchToOneKernel) {
  Parabola g;
  InterpolationScratch scratch;
  double points[2] = {2.6, 4.0};
  double results[2] = {0, 0};
  // Method 2 overrides the permission for cubic: 2.6 gives the multilinear 7, not 6.76. Both
  // points lie on the axis, as INTERP requires, since it neither snaps nor extrapolates.
  EXPECT_EQ(INTERP(g.values.data(), 5, 1, &g.axis, 0, points, 2, results, 1, 2, scratch), 0);
  EXPECT_NEAR(results[0], 7.0, 1e-12);
  EXPECT_NEAR(results[1], 16.0, 1e-12);
}

}  // namespace
