#include "numerics/cubic_kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "core/fatal.h"
#include "numerics/interpolation_grid.h"
#include "numerics/multilinear_kernel.h"

namespace {

constexpr const char* kBoundaryFailure =
    "problem in approximating boundary condition in cubic interpolation";

// One dimension of the stencil of a point, by visiting position v = 0..3.
struct StencilAxis {
  std::int64_t node[4];    // (m - 1) * t of the node m = i + o
  std::int64_t entry[4];   // 4^k * (o + 1): the entry's digit in the stencil index
  std::int64_t toward[4];  // 0 on the grid; else +-4^k, the step towards the grid
  bool inner[4];           // offset 0 or 1
  double keys[4];          // Keys' weights of offsets -1, 0, 1, 2 (by offset, not visit)
  double fraction;
};

// Keys' kernel, a = -1/2, for a fraction f in [0, 1].
void keys_weights(double f, double* w) {
  const double f2 = f * f;
  const double f3 = f2 * f;
  w[0] = (-f3 + 2.0 * f2 - f) / 2.0;
  w[1] = (3.0 * f3 - 5.0 * f2 + 2.0) / 2.0;
  w[2] = (-3.0 * f3 + 4.0 * f2 + f) / 2.0;
  w[3] = (f3 - f2) / 2.0;
}

void set_up_axis(const GridAxisRecord& axis, int n, std::int64_t stride, std::int64_t digit,
                 double x, StencilAxis& out) {
  const AxisCell cell = locate_cell(axis, n, x);
  out.fraction = cell.fraction;
  keys_weights(cell.fraction, out.keys);
  // The offset whose node may lie off the axis is visited last, so the end
  // condition always finds its three neighbours filled.
  static constexpr int kAscending[4] = {-1, 0, 1, 2};
  static constexpr int kDescending[4] = {2, 1, 0, -1};
  const int* order = (!cell.at_last_node && cell.cell == 1) ? kDescending : kAscending;
  for (int v = 0; v < 4; ++v) {
    const int o = order[v];
    const int m = cell.cell + o;
    out.node[v] = (m - 1) * stride;
    out.entry[v] = digit * (o + 1);
    out.toward[v] = m < 1 ? digit : (m > n ? -digit : 0);
    out.inner[v] = o == 0 || o == 1;
  }
}

// Sum over all entries of prod_k K(o_k, f_k) * v, contracting one dimension
// at a time (dimension 1 first) into `work` (4^(d-1) reals).
double keys_sum(int d, const StencilAxis* axes, const double* stencil, double* work) {
  std::int64_t rows = std::int64_t{1} << (2 * (d - 1));
  const double* w = axes[0].keys;
  for (std::int64_t r = 0; r < rows; ++r) {
    const double* s = stencil + 4 * r;
    work[r] = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3];
  }
  for (int k = 1; k < d; ++k) {
    rows /= 4;
    w = axes[k].keys;
    for (std::int64_t r = 0; r < rows; ++r) {
      const double* s = work + 4 * r;  // rows below r are read before r is written
      work[r] = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3];
    }
  }
  return work[0];
}

// Multilinear interpolation over the 2^d inner entries of the stencil.
double inner_multilinear(int d, const StencilAxis* axes, const double* stencil,
                         InterpolationScratch& scratch) {
  double* fractions = scratch.inner_fractions.data();
  std::int64_t* digits = scratch.strides.data();  // 4^k: the stencil's strides
  std::int64_t first = 0;
  std::int64_t digit = 1;
  for (int k = 0; k < d; ++k) {
    fractions[k] = axes[k].fraction;
    digits[k] = digit;
    first += digit;  // offset 0 is digit 1
    digit *= 4;
  }
  double* weights = scratch.weights.data();
  std::int64_t* offsets = scratch.corners.data();
  multilinear_corner_weights(d, fractions, digits, weights, offsets);
  double sum = 0.0;
  double weight_sum = 0.0;
  const std::int64_t corner_count = std::int64_t{1} << d;
  for (std::int64_t e = 0; e < corner_count; ++e) {
    sum += weights[e] * stencil[first + offsets[e]];
    weight_sum += weights[e];
  }
  check_linear_weight_sum(weight_sum);
  return sum / weight_sum;
}

}  // namespace

int INTERP_CUBIC(const double* values, int /*value_count*/, int d, const GridAxisRecord* axes,
                 int non_negative, const double* points, int c, double* results,
                 InterpolationScratch& scratch) {
  for (int j = 0; j < c; ++j) results[j] = 0.0;
  if (c <= 0) return 0;
  if (d > kMaxCubicDimensions)
    internal_error("cubic interpolation over more than 12 dimensions");
  if (d <= 0) {  // one node, nothing to interpolate
    if (is_missing_value(values[0])) return 1;
    for (int j = 0; j < c; ++j) results[j] = values[0];
    return 0;
  }
  scratch.reserve(d);
  std::array<int, kMaxCubicDimensions> counts{};
  std::array<std::int64_t, kMaxCubicDimensions> strides{};
  std::int64_t stride = 1;
  for (int k = 0; k < d; ++k) {
    counts[k] = count_from_real(axes[k].count);
    strides[k] = stride;
    stride *= counts[k];
    // With fewer than three points the first off-axis entry visited finds its
    // neighbours along that axis still unfilled: the end condition fails.
    if (counts[k] < 3) fatal_stop({kBoundaryFailure});
  }

  double* stencil = scratch.stencil.data();
  std::array<StencilAxis, kMaxCubicDimensions> stencil_axes;
  std::array<int, kMaxCubicDimensions> visit{};

  for (int j = 0; j < c; ++j) {
    std::int64_t digit = 1;
    for (int k = 0; k < d; ++k) {
      set_up_axis(axes[k], counts[k], strides[k], digit,
                  points[j + static_cast<std::int64_t>(k) * c], stencil_axes[k]);
      digit *= 4;
    }
    double inner_max = -1e10, inner_min = 1e10, outer_max = -1e10, outer_min = 1e10;

    // Odometer over the entries, dimension 1 fastest; dimensions 2..d give the
    // base of each run of four.
    std::fill(visit.begin(), visit.begin() + d, 0);
    for (;;) {
      std::int64_t base_node = 0, base_entry = 0;
      unsigned off_mask = 0;
      bool base_inner = true;
      for (int k = 1; k < d; ++k) {
        const StencilAxis& a = stencil_axes[k];
        const int v = visit[k];
        base_node += a.node[v];
        base_entry += a.entry[v];
        if (a.toward[v] != 0) off_mask |= 1u << k;
        base_inner = base_inner && a.inner[v];
      }
      const StencilAxis& a0 = stencil_axes[0];
      for (int v = 0; v < 4; ++v) {
        const std::int64_t entry = base_entry + a0.entry[v];
        const unsigned mask = off_mask | (a0.toward[v] != 0 ? 1u : 0u);
        if (mask == 0) {
          const double value = values[base_node + a0.node[v]];
          if (is_missing_value(value)) return 1;
          stencil[entry] = value;
          if (base_inner && a0.inner[v]) {
            inner_max = std::max(inner_max, value);
            inner_min = std::min(inner_min, value);
          } else {
            outer_max = std::max(outer_max, value);
            outer_min = std::min(outer_min, value);
          }
        } else {
          // Keys' end condition along the lowest off-grid dimension:
          // f(-1) = 3 f(0) - 3 f(1) + f(2), exact for quadratics.
          const int k_off = std::countr_zero(mask);
          const std::int64_t step =
              k_off == 0 ? a0.toward[v] : stencil_axes[k_off].toward[visit[k_off]];
          const double first = stencil[entry + step];
          const double second = stencil[entry + 2 * step];
          const double third = stencil[entry + 3 * step];
          if (is_missing_value(first) || is_missing_value(second) || is_missing_value(third))
            fatal_stop({kBoundaryFailure});
          stencil[entry] = 3.0 * first - 3.0 * second + third;
        }
      }
      int k = 1;
      while (k < d && ++visit[k] == 4) visit[k++] = 0;
      if (k >= d) break;
    }

    double r;
    const double inner_range = inner_max - inner_min;
    bool cubic = true;
    if (inner_range < 6.661338147750939e-16) {
      r = inner_max;
    } else {
      const double spread = std::max(std::fabs(inner_min - outer_min), std::fabs(outer_max - inner_max));
      if (spread / inner_range <= 5.0) {
        r = keys_sum(d, stencil_axes.data(), stencil, scratch.contraction.data());
      } else {
        r = inner_multilinear(d, stencil_axes.data(), stencil, scratch);
        cubic = false;
      }
    }
    if (cubic && non_negative == 1 && r < 0.0)
      r = inner_multilinear(d, stencil_axes.data(), stencil, scratch);
    results[j] = r;
  }
  return 0;
}
