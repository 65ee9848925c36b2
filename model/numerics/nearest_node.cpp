/*
 * Each point's 0-based element is summed over the dimensions, the first varying fastest, and the
 * values are copied in a closing loop. That loop starts only once every point has passed, so an
 * early return leaves the results untouched.
 */
#include "numerics/nearest_node.h"

#include <cmath>

#include "core/nint.h"
#include "numerics/interpolation_grid.h"

int interp_regular_grid_nd(const double* values, int /*value_count*/, int d,
                           const GridAxisRecord* axes, const double* points, int c,
                           double* results, InterpolationScratch& scratch) {
  if (c <= 0) return 0;
  scratch.reserve(d, c);
  std::int64_t* node = scratch.node_elements.data();  // 0-based node elements
  for (int j = 0; j < c; ++j) node[j] = 0;
  std::int64_t stride = 1;
  for (int k = 0; k < d; ++k) {
    const GridAxisRecord& axis = axes[k];
    const int n = count_from_real(axis.count);
    for (int j = 0; j < c; ++j) {
      // Position counted from 1, with axis.step in nodes per unit: on 0..1 with three nodes, 0.76
      // gives p = 2.52, element 2.
      const double p = points[j + static_cast<std::int64_t>(k) * c] * axis.step +
                       (1.0 - axis.lower * axis.step);
      if (p > 1.0 && p <= n) {
        node[j] += nint64(p - 1.0) * stride;
      } else if (std::fabs(p - 1.0) < 1e-4) {
        // on the first node
      } else if (std::fabs(p - n) < 1e-4) {
        node[j] += static_cast<std::int64_t>(n - 1) * stride;
      } else {
        return 1;  // off the axis (or not a number)
      }
      // Before the last dimension node[j] is a partial sum and may name another node.
      if (k == d - 1 && is_missing_value(values[node[j]])) return 1;
    }
    stride *= n;
  }
  if (d <= 0 && is_missing_value(values[0])) return 1;
  for (int j = 0; j < c; ++j) results[j] = values[node[j]];
  return 0;
}
