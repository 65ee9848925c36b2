#include "numerics/linear_point_reader.h"

#include <cmath>

#include "core/fatal.h"
#include "numerics/grid_lookup_quantity.h"
#include "numerics/interpolation_grid.h"
#include "numerics/multilinear_kernel.h"

LinearPointReader::LinearPointReader(int d, const GridAxisRecord* axes,
                                     const ContinuousLayout& layout, int cubic_allowed,
                                     std::optional<InterpolationMethod> method)
    : d_(d), axes_(axes), layout_(&layout), cubic_allowed_(cubic_allowed), method_(method) {
  direct_ = d >= 1 && d <= kMaxDimensions &&
            select_interpolation_kernel(cubic_allowed, method) == InterpolationKernel::kMultilinear;
  if (!direct_) return;
  axis_counts_and_strides(d, axes, counts_.data(), strides_.data());
  // A position listed twice takes its last shift, as the lookup maps it.
  for (int i = 0; i < layout.log_count; ++i) {
    const LogSpacedPosition& lp = layout.log[static_cast<std::size_t>(i)];
    if (lp.position < 1 || lp.position > d) {
      if (lp.position < 1) direct_ = false;
      continue;
    }
    log_spaced_[static_cast<std::size_t>(lp.position - 1)] = true;
    log_shift_[static_cast<std::size_t>(lp.position - 1)] = lp.shift;
  }
}

int LinearPointReader::read(const double* values, int value_count, const double* point,
                            double& result, InterpolationScratch& scratch) const {
  if (!direct_)
    return INTERPLN(values, value_count, d_, axes_, 1, point, 1, &result, *layout_, cubic_allowed_,
                    method_, scratch);
  const int d = d_;
  std::array<double, kMaxDimensions> x;
  for (int k = 0; k < d; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    x[kk] = log_spaced_[kk] ? std::log(point[k] + log_shift_[kk]) : point[k];
  }
  for (int k = 0; k < d; ++k)
    if (std::isnan(x[static_cast<std::size_t>(k)])) fatal_stop({"error in XX evaluation"});

  // Snapped once: a coordinate on a bound stays there, so the second snap of
  // the dispatcher changes nothing, and every point is then on the grid.
  //
  // An axis on which the point sits exactly on a node (a fraction of exactly
  // 0, or 1 at the last node) gives half the corners a weight of exactly 0
  // and the other half a factor of exactly 1: those corners are never read and
  // add exactly 0 to the weights' sum, so the cell is laid out over the other
  // axes alone. The corners left keep their order and their weights their
  // bits, and the light-corner limit stays that of all 2^d corners.
  // Zeroed although only the first `spanned` are read: the compiler cannot
  // tell that the kernel reads no further.
  std::array<double, kMaxDimensions> fractions{};
  std::array<std::int64_t, kMaxDimensions> strides{};
  int spanned = 0;
  std::int64_t first_node = 0;
  for (int k = 0; k < d; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const GridAxisRecord& axis = axes_[k];
    const double xk = snap_to_axis_bounds(axis, x[kk]);
    if (xk > axis.upper || xk < axis.lower)
      fatal_stop({"error in interpolation routine - point outside grids 1"});
    const AxisCell located = locate_cell(axis, counts_[kk], xk);
    first_node += (located.cell - 1) * strides_[kk];
    if (located.fraction == 0.0) continue;
    if (located.fraction == 1.0) {
      first_node += strides_[kk];
      continue;
    }
    fractions[static_cast<std::size_t>(spanned)] = located.fraction;
    strides[static_cast<std::size_t>(spanned)] = strides_[kk];
    ++spanned;
  }
  std::array<double, std::size_t{1} << kMaxDimensions> weights;
  std::array<std::int64_t, std::size_t{1} << kMaxDimensions> offsets;
  multilinear_corner_weights(spanned, fractions.data(), strides.data(), weights.data(),
                             offsets.data());
  const std::int64_t corners = std::int64_t{1} << spanned;
  MultilinearCell cell;
  cell.first_node = first_node;
  cell.corner_count = std::int64_t{1} << d;
  for (std::int64_t e = 0; e < corners; ++e) cell.weight_sum += weights[static_cast<std::size_t>(e)];
  result = 0.0;
  return multilinear_sum(values, cell, weights.data(), offsets.data(), corners, result);
}
