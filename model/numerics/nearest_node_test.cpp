/*
 * Checks the nearest-node lookup on one axis and on a 3 x 3 grid, covering rounding, the tolerance
 * at both ends and the missing marker. Results start at -1, a value no node holds, so a result
 * still at -1 shows that nothing was written.
 */
#include "numerics/nearest_node.h"

#include <gtest/gtest.h>

#include "numerics/interpolation_test_support.h"

namespace {

using namespace interpolation_testing;

TEST(NearestNode, CasesOnOneAxis) {
  // Nodes 0..10 at x = 0..10 with value 100 + x; node at x = 7 missing.
  const GridAxisRecord axis = make_grid_axis(0.0, 10.0, 11);
  std::vector<double> values;
  for (int i = 0; i <= 10; ++i) values.push_back(100.0 + i);
  // Element 7 is the node at x = 7: 6.8 rounds to it and fails, while 7.6 rounds to element 8 and
  // succeeds.
  values[7] = -999.0;
  struct Case {
    const char* name;
    double x;
    int status;
    double result;  // -1: untouched
  };
  const Case cases[] = {
      {"p - 1 = 2.5 rounds up", 2.5, 0, 103.0},
      {"p - 1 = 2.4999 rounds down", 2.4999, 0, 102.0},
      {"lower bound", 0.0, 0, 100.0},
      {"0.00005 step above the upper bound", 10.00005, 0, 110.0},
      {"0.00005 step below the lower bound", -0.00005, 0, 100.0},
      {"0.0002 step above the upper bound", 10.0002, 1, -1.0},
      {"nearest node missing", 6.8, 1, -1.0},
      {"missing node not nearest", 7.6, 0, 108.0},
  };
  InterpolationScratch scratch;
  for (const auto& c : cases) {
    double result = -1.0;
    EXPECT_EQ(interp_regular_grid_nd(values.data(), 11, 1, &axis, &c.x, 1, &result, scratch),
              c.status)
        << c.name;
    // Exact comparison holds because the lookup copies a stored value and does no arithmetic on
    // it.
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(NearestNode, TwoDimensionsAndAFailureWritesNoResult) {
  const std::vector<GridAxisRecord> axes = {make_grid_axis(0.0, 2.0, 3), make_grid_axis(0.0, 1.0, 3)};
  const auto values = grid_values(axes, [](const std::vector<double>& x) { return x[0] + 10 * x[1]; });
  InterpolationScratch scratch;
  // Points (1.2, 0.76) and (0.4, 0.2): nodes (1, 1.0) and (0, 0.0).
  double points[4] = {1.2, 0.4, 0.76, 0.2};
  double results[2] = {-1, -1};
  // Point 1 has elements 1 and 2, so with strides 1 and 3 it reads values[7] = 1 + 10 * 1.0.
  EXPECT_EQ(interp_regular_grid_nd(values.data(), 9, 2, axes.data(), points, 2, results, scratch), 0);
  EXPECT_DOUBLE_EQ(results[0], 11.0);
  EXPECT_DOUBLE_EQ(results[1], 0.0);
  // Point 2 off its axis in dimension 1: status 1, neither result written.
  points[1] = 2.5;
  // The successful call above overwrote both results, so they are reset first.
  results[0] = results[1] = -1;
  EXPECT_EQ(interp_regular_grid_nd(values.data(), 9, 2, axes.data(), points, 2, results, scratch), 1);
  EXPECT_EQ(results[0], -1.0);
  EXPECT_EQ(results[1], -1.0);
}

}  // namespace
