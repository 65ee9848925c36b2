#pragma once
// One axis of an equally spaced grid, as the grid queries hand it out for the
// active dimensions of an age: four contiguous reals, so a table of n records
// is a real array of 4 x n values and can be passed on without copying.

struct GridAxisRecord {
  double lower = 0.0;
  double upper = 0.0;
  double count = 0.0;  // number of points, a whole number held as a real
  double step = 0.0;   // (count - 1) / (upper - lower): one over the grid step
};
static_assert(sizeof(GridAxisRecord) == 4 * sizeof(double),
              "a table of axis records must be a plain array of reals");

// An axis of `count` points from lower to upper, with its scale.
inline GridAxisRecord make_grid_axis(double lower, double upper, int count) {
  GridAxisRecord axis{lower, upper, static_cast<double>(count), 0.0};
  if (upper != lower) axis.step = (count - 1) / (upper - lower);
  return axis;
}
