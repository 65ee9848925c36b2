#pragma once
// Nearest-node lookup: the stored value of the grid node nearest to each point,
// found by index arithmetic on the equally spaced axes.

#include "numerics/grid_axis_record.h"
#include "numerics/interpolation_scratch.h"

// As INTERP_LIN. Returns 1, writing no result at all, when a coordinate lies
// more than 1e-4 of a grid step off its axis or a nearest node holds the
// missing marker; the results are then what the caller had in them.
int interp_regular_grid_nd(const double* values, int value_count, int d,
                           const GridAxisRecord* axes, const double* points, int c,
                           double* results, InterpolationScratch& scratch);
