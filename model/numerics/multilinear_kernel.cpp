#include "numerics/multilinear_kernel.h"

#include <cmath>

#include "core/fatal.h"
#include "numerics/interpolation_grid.h"

void multilinear_corner_weights(int d, const double* fractions, const std::int64_t* strides,
                                double* weights, std::int64_t* offsets) {
  // Built by doubling: after dimension k the first 2^k entries are the corners
  // of dimensions 1..k, so the bit of dimension k is the k-th lowest.
  weights[0] = 1.0;
  offsets[0] = 0;
  std::int64_t filled = 1;
  for (int k = 0; k < d; ++k) {
    const double below = 1.0 - std::fabs(fractions[k]);
    const double above = 1.0 - std::fabs(1.0 - fractions[k]);
    for (std::int64_t e = 0; e < filled; ++e) {
      weights[e + filled] = weights[e] * above;
      offsets[e + filled] = offsets[e] + strides[k];
      weights[e] *= below;
    }
    filled *= 2;
  }
}

void check_linear_weight_sum(double weight_sum) {
  // Written so that a NaN sum stops too.
  if (!(weight_sum > 1e-5 && weight_sum < 1.00001))
    fatal_stop({"problem in weighting values for linear interpolation"});
}

MultilinearCell multilinear_cell(int d, const GridAxisRecord* axes, const double* point,
                                 std::int64_t point_stride, double* weights,
                                 std::int64_t* offsets, InterpolationScratch& scratch) {
  scratch.reserve(d);
  int* counts = scratch.counts.data();
  std::int64_t* strides = scratch.strides.data();
  double* fractions = scratch.fractions.data();
  axis_counts_and_strides(d, axes, counts, strides);
  MultilinearCell cell;
  cell.corner_count = std::int64_t{1} << d;
  for (int k = 0; k < d; ++k) {
    const AxisCell located = locate_cell(axes[k], counts[k], point[k * point_stride]);
    cell.first_node += (located.cell - 1) * strides[k];
    fractions[k] = located.fraction;
  }
  multilinear_corner_weights(d, fractions, strides, weights, offsets);
  for (std::int64_t e = 0; e < cell.corner_count; ++e) cell.weight_sum += weights[e];
  return cell;
}

int multilinear_sum(const double* values, const MultilinearCell& cell, const double* weights,
                    const std::int64_t* offsets, double& result) {
  return multilinear_sum(values, cell, weights, offsets, cell.corner_count, result);
}

int multilinear_sum(const double* values, const MultilinearCell& cell, const double* weights,
                    const std::int64_t* offsets, std::int64_t laid_out, double& result) {
  // A missing value at a corner lighter than this is harmless: the corner is
  // left out and the others carry the whole weight. A light corner that holds
  // a value is read like the others, so that the result is the multilinear
  // interpolant at every point: a light corner counted in the divisor without
  // its value would pull the result towards 0 by up to a thousandth of the
  // values' level, more than the rise of a value function over a fraction of
  // its first wealth step, and it would jump where a weight crosses the limit.
  const double threshold = 0.001 / static_cast<double>(cell.corner_count);
  double sum = 0.0;
  double left_out = 0.0;  // weight of the light corners without a value
  for (std::int64_t e = 0; e < laid_out; ++e) {
    const double w = weights[e];
    if (w == 0.0) continue;
    const double v = values[cell.first_node + offsets[e]];
    if (is_missing_value(v)) {
      if (w <= threshold) {
        left_out += w;
        continue;
      }
      result = sum;
      return 1;
    }
    sum += w * v;
  }
  check_linear_weight_sum(cell.weight_sum);
  result = sum / (cell.weight_sum - left_out);
  return 0;
}

int INTERP_LIN(const double* values, int /*value_count*/, int d, const GridAxisRecord* axes,
               const double* points, int c, double* results, InterpolationScratch& scratch) {
  for (int j = 0; j < c; ++j) results[j] = 0.0;
  if (c <= 0) return 0;
  scratch.reserve(d);
  for (int j = 0; j < c; ++j) {
    const MultilinearCell cell = multilinear_cell(d, axes, points + j, c, scratch.weights.data(),
                                                  scratch.corners.data(), scratch);
    if (multilinear_sum(values, cell, scratch.weights.data(), scratch.corners.data(), results[j]) !=
        0)
      return 1;
  }
  return 0;
}
