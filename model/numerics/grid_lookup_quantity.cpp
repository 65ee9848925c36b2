/*
 * Maps a batch of points to grid coordinates in scratch memory and hands them to INTERP_PASS. The
 * first overload only derives the layout from the age and delegates; the second copies, takes
 * logarithms, checks and interpolates, in that order.
 */
#include "numerics/grid_lookup_quantity.h"

#include <cmath>
#include <cstdint>

#include "core/fatal.h"

int INTERPLN(const double* values, int value_count, int d, const GridAxisRecord* axes,
             int non_negative, const double* points, int c, double* results, int age,
             int annuity_switch, int cubic_allowed, std::optional<InterpolationMethod> method,
             const GridLookupSettings& settings, InterpolationScratch& scratch) {
  if (c <= 0) return 0;
  return INTERPLN(values, value_count, d, axes, non_negative, points, c, results,
                  continuous_layout(settings, age, annuity_switch, LayoutVariant::kQuantity),
                  cubic_allowed, method, scratch);
}

int INTERPLN(const double* values, int value_count, int d, const GridAxisRecord* axes,
             int non_negative, const double* points, int c, double* results,
             const ContinuousLayout& layout, int cubic_allowed,
             std::optional<InterpolationMethod> method, InterpolationScratch& scratch) {
  if (c <= 0) return 0;
  // Reserve before taking the pointers below, since growing a buffer may move it.
  scratch.reserve(d, c);
  scratch.reserve_points(c, d);
  double* work = scratch.work_points.data();
  double* work_results = scratch.work_results.data();
  const std::int64_t cells = static_cast<std::int64_t>(c) * d;
  for (std::int64_t e = 0; e < cells; ++e) work[e] = points[e];
  for (int j = 0; j < c; ++j) work_results[j] = 0.0;

  for (int i = 0; i < layout.log_count; ++i) {
    const LogSpacedPosition& lp = layout.log[i];
    // The caller may use fewer dimensions than the layout hands out; later positions have no
    // column here.
    if (lp.position > d) continue;
    const std::int64_t column = static_cast<std::int64_t>(lp.position - 1) * c;
    for (int j = 0; j < c; ++j) work[column + j] = std::log(points[column + j] + lp.shift);
  }
  // This must precede the bounds test, where comparisons with NaN are false and would let it
  // through. The logarithm of zero is minus infinity, which passes here and stops as off the grid.
  for (std::int64_t e = 0; e < cells; ++e)
    if (std::isnan(work[e])) fatal_stop({"error in XX evaluation"});

  for (int j = 0; j < c; ++j) {
    for (int k = 0; k < d; ++k) {
      double& x = work[j + static_cast<std::int64_t>(k) * c];
      x = snap_to_axis_bounds(axes[k], x);
      if (x > axes[k].upper || x < axes[k].lower)
        fatal_stop({"error in interpolation routine - point outside grids 1"});
    }
  }

  const int status = INTERP_PASS(values, value_count, d, axes, non_negative, work, c,
                                 work_results, cubic_allowed, method, scratch);
  // Results are written only here, so a stop above leaves the caller's array as it was.
  for (int j = 0; j < c; ++j) results[j] = work_results[j];
  return status;
}
