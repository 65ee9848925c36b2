/*
 * Checks the inline rounding against nint64, and the cell lookup on an axis from 0 to 4 whose five
 * nodes lie one unit apart.
 */
#include "numerics/interpolation_grid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/nint.h"

namespace {

TEST(InterpolationGrid, InlineRoundingAgreesWithNint) {
  // Adding 0.5 and truncating would carry 0.49999999999999994 up to 1, and 3e16 is large enough to
  // take the llround branch.
  const double cases[] = {0.0,  0.5,  -0.5, 1.5, -1.5, 2.5, 2.4999999999999996,
                          0.49999999999999994, -0.49999999999999994, 7.3, -7.7,
                          1e15 + 0.5, 3e16, -3e16, 123456.5};
  for (double x : cases) EXPECT_EQ(round_half_away(x), nint64(x)) << x;
}

TEST(InterpolationGrid, CellAndFractionOfACoordinate) {
  const GridAxisRecord axis = make_grid_axis(0.0, 4.0, 5);
  struct Case {
    double x;
    int cell;
    double fraction;
    bool at_last;
  };
  // At x = 2.25 the position is 3.25, so cell 3 and fraction 0.25; at x = 4 it is 5, lowered to
  // cell 4 with fraction 1.
  const Case cases[] = {
      {0.0, 1, 0.0, false}, {2.25, 3, 0.25, false}, {4.0, 4, 1.0, true},
      {3.0, 4, 0.0, false},
      {-0.5, 1, -0.5, false},  // off the axis: held in the first cell
      {5.5, 4, 2.5, true},     // and the last
  };
  for (const auto& c : cases) {
    const AxisCell cell = locate_cell(axis, 5, c.x);
    EXPECT_EQ(cell.cell, c.cell) << c.x;
    EXPECT_DOUBLE_EQ(cell.fraction, c.fraction) << c.x;
    EXPECT_EQ(cell.at_last_node, c.at_last) << c.x;
  }
}

}  // namespace
