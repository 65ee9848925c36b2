#pragma once
// Entry points for reading a quantity stored at the nodes of an equally spaced
// grid: INTERP_PASS snaps each point onto the grid bounds, interpolates points
// on the grid with the selected kernel and extrapolates points off it along the
// ray from the grid centre; INTERP hands the whole batch to one kernel.

#include <cmath>
#include <cstdint>
#include <optional>

#include "numerics/grid_axis_record.h"
#include "numerics/interpolation_scratch.h"

// The method code of a job (SolverOptions element 1, rounded): 1 cubic where
// allowed, 2 multilinear, 3 nearest node.
using InterpolationMethod = std::int32_t;

enum class InterpolationKernel { kCubic, kMultilinear, kNearestNode, kNotRecognised };

// Method absent: cubic when cubic_allowed is 1, else multilinear.
InterpolationKernel select_interpolation_kernel(int cubic_allowed,
                                                std::optional<InterpolationMethod> method);

// Runs one kernel on c points; stops with "interpolation method not
// recognised" for an unknown method. Returns the kernel's status.
int run_interpolation_kernel(InterpolationKernel kernel, const double* values, int value_count,
                             int d, const GridAxisRecord* axes, int non_negative,
                             const double* points, int c, double* results,
                             InterpolationScratch& scratch);

// points: c x d, point index fastest; coordinates put on a bound are written
// back. results: c reals, 0 for points not reached. Returns the status: 0, or
// 1 when a kernel needed a missing grid value (later points are not processed).
int INTERP_PASS(const double* values, int value_count, int d, const GridAxisRecord* axes,
                int non_negative, double* points, int c, double* results, int cubic_allowed,
                std::optional<InterpolationMethod> method, InterpolationScratch& scratch);

// The whole batch to one kernel: no snapping, no on-grid test, no
// extrapolation; the coordinates must lie on their axes.
int INTERP(const double* values, int value_count, int d, const GridAxisRecord* axes,
           int non_negative, double* points, int c, double* results, int cubic_allowed,
           std::optional<InterpolationMethod> method, InterpolationScratch& scratch);

// Puts a coordinate within a ten-thousandth of a grid step of a bound on that
// bound, the upper bound tested first.
inline double snap_to_axis_bounds(const GridAxisRecord& axis, double x) {
  if (std::abs(x - axis.upper) * axis.step < 1e-4) return axis.upper;
  if (std::abs(x - axis.lower) * axis.step < 1e-4) return axis.lower;
  return x;
}
