#include "numerics/cubic_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/fatal.h"
#include "numerics/interpolation_grid.h"
#include "numerics/multilinear_kernel.h"

namespace {

constexpr const char* kBoundaryFailure =
    "problem in approximating boundary condition in cubic interpolation";

// Stencil entries are indexed by digits o_k + 1 in 0..3, dimension 1 lowest:
// entry = sum_k 4^(k-1) (o_k + 1). Along one axis the nodes of digits
// first..last lie on the grid; digit 0 is off it in the first cell and digit 3
// in the last (every axis has at least three points).
struct StencilAxis {
  double fraction;
  double keys[4];          // Keys' weights of offsets -1, 0, 1, 2
  int first, last;         // digits whose nodes lie on the grid
  std::int64_t node_of_0;  // (i - 2) t: node offset of digit 0
  std::int64_t stride;     // t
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

StencilAxis set_up_axis(const GridAxisRecord& axis, int n, std::int64_t stride, double x) {
  const AxisCell cell = locate_cell(axis, n, x);
  StencilAxis a;
  a.fraction = cell.fraction;
  keys_weights(cell.fraction, a.keys);
  a.first = cell.cell == 1 ? 1 : 0;
  a.last = cell.cell + 2 > n ? 2 : 3;
  a.node_of_0 = (cell.cell - 2) * stride;
  a.stride = stride;
  return a;
}

// Calls body(entry) for every entry of the box lo_k <= digit_k <= hi_k,
// dimension 1 fastest.
template <typename Body>
void for_each_in_box(int d, const int* lo, const int* hi, Body&& body) {
  std::array<int, kMaxCubicDimensions> digit{};
  std::int64_t entry = 0;
  for (int k = 0; k < d; ++k) {
    digit[k] = lo[k];
    entry += static_cast<std::int64_t>(lo[k]) << (2 * k);
  }
  for (;;) {
    for (int q = lo[0]; q <= hi[0]; ++q) body(entry + q - lo[0]);
    int k = 1;
    for (; k < d; ++k) {
      if (digit[k] < hi[k]) {
        ++digit[k];
        entry += std::int64_t{1} << (2 * k);
        break;
      }
      entry -= static_cast<std::int64_t>(digit[k] - lo[k]) << (2 * k);
      digit[k] = lo[k];
    }
    if (k >= d) return;
  }
}

struct Extremes {
  double inner_max = -1e10, inner_min = 1e10, outer_max = -1e10, outer_min = 1e10;
};

// Copies the on-grid part of the stencil from the values, one run of
// dimension 1 (contiguous in the values) at a time, and takes the extremes of
// the inner entries (digits 1 and 2 in every dimension) and of the other
// on-grid ones. Returns false when a node holds the missing marker.
bool copy_on_grid_box(int d, const StencilAxis* axes, const double* values, double* stencil,
                      Extremes& ext) {
  std::array<int, kMaxCubicDimensions> digit{};
  std::int64_t entry = 0, node = 0;
  int outer_digits = 0;  // dimensions 2..d whose digit is 0 or 3
  for (int k = 0; k < d; ++k) {
    digit[k] = axes[k].first;
    entry += static_cast<std::int64_t>(digit[k]) << (2 * k);
    node += axes[k].node_of_0 + digit[k] * axes[k].stride;
    if (k > 0 && (digit[k] == 0 || digit[k] == 3)) ++outer_digits;
  }
  const int first0 = axes[0].first, last0 = axes[0].last;
  for (;;) {
    const double* row = values + node;  // node of digit first0 of dimension 1
    double* out = stencil + entry;
    bool missing = false;
    for (int q = 0; q <= last0 - first0; ++q) {
      const double v = row[q];
      out[q] = v;
      missing |= is_missing_value(v);
    }
    if (missing) return false;
    const double* run = out - first0;  // digit 0 of the run
    if (outer_digits == 0) {
      ext.inner_max = std::max(ext.inner_max, std::max(run[1], run[2]));
      ext.inner_min = std::min(ext.inner_min, std::min(run[1], run[2]));
      if (first0 == 0) {
        ext.outer_max = std::max(ext.outer_max, run[0]);
        ext.outer_min = std::min(ext.outer_min, run[0]);
      }
      if (last0 == 3) {
        ext.outer_max = std::max(ext.outer_max, run[3]);
        ext.outer_min = std::min(ext.outer_min, run[3]);
      }
    } else {
      for (int q = first0; q <= last0; ++q) {
        ext.outer_max = std::max(ext.outer_max, run[q]);
        ext.outer_min = std::min(ext.outer_min, run[q]);
      }
    }
    int k = 1;
    for (; k < d; ++k) {
      const StencilAxis& a = axes[k];
      const bool was_outer = digit[k] == 0 || digit[k] == 3;
      if (digit[k] < a.last) {
        ++digit[k];
        entry += std::int64_t{1} << (2 * k);
        node += a.stride;
        outer_digits += (digit[k] == 3) - was_outer;
        break;
      }
      entry -= static_cast<std::int64_t>(digit[k] - a.first) << (2 * k);
      node -= (digit[k] - a.first) * a.stride;
      digit[k] = a.first;
      outer_digits += (digit[k] == 0) - was_outer;
    }
    if (k >= d) return true;
  }
}

// Keys' end condition, f(-1) = 3 f(0) - 3 f(1) + f(2) (exact for quadratics),
// for the off-grid entries. An entry off the grid in several dimensions is
// extrapolated along the lowest of them from neighbours off the grid only in
// higher ones, so the dimensions are done from the highest down.
void fill_off_grid_entries(int d, const StencilAxis* axes, double* stencil) {
  std::array<int, kMaxCubicDimensions> lo{}, hi{};
  for (int k = d - 1; k >= 0; --k) {
    for (int side = 0; side < 2; ++side) {
      const bool off = side == 0 ? axes[k].first == 1 : axes[k].last == 2;
      if (!off) continue;
      for (int j = 0; j < d; ++j) {
        lo[j] = j < k ? axes[j].first : 0;
        hi[j] = j < k ? axes[j].last : 3;
      }
      lo[k] = hi[k] = side == 0 ? 0 : 3;
      const std::int64_t step = (side == 0 ? 1 : -1) * (std::int64_t{1} << (2 * k));
      for_each_in_box(d, lo.data(), hi.data(), [&](std::int64_t e) {
        const double first = stencil[e + step];
        const double second = stencil[e + 2 * step];
        const double third = stencil[e + 3 * step];
        if (is_missing_value(first) || is_missing_value(second) || is_missing_value(third))
          fatal_stop({kBoundaryFailure});
        stencil[e] = 3.0 * first - 3.0 * second + third;
      });
    }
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
  for (int k = 0; k < d; ++k) {
    fractions[k] = axes[k].fraction;
    digits[k] = std::int64_t{1} << (2 * k);
    first += digits[k];  // offset 0 is digit 1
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
  scratch.reserve_stencil(d);
  std::array<int, kMaxCubicDimensions> counts{};
  std::array<std::int64_t, kMaxCubicDimensions> strides{};
  std::int64_t stride = 1;
  for (int k = 0; k < d; ++k) {
    counts[k] = count_from_real(axes[k].count);
    strides[k] = stride;
    stride *= counts[k];
    // With fewer than three points the first off-axis entry finds its
    // neighbours along that axis unfilled: the end condition fails at once.
    if (counts[k] < 3) fatal_stop({kBoundaryFailure});
  }

  double* stencil = scratch.stencil.data();
  std::array<StencilAxis, kMaxCubicDimensions> stencil_axes;
  for (int j = 0; j < c; ++j) {
    for (int k = 0; k < d; ++k)
      stencil_axes[k] = set_up_axis(axes[k], counts[k], strides[k],
                                    points[j + static_cast<std::int64_t>(k) * c]);
    Extremes ext;
    if (!copy_on_grid_box(d, stencil_axes.data(), values, stencil, ext)) return 1;
    fill_off_grid_entries(d, stencil_axes.data(), stencil);

    double r;
    bool cubic = true;
    const double inner_range = ext.inner_max - ext.inner_min;
    if (inner_range < 6.661338147750939e-16) {
      r = ext.inner_max;
    } else {
      const double spread = std::max(std::fabs(ext.inner_min - ext.outer_min),
                                     std::fabs(ext.outer_max - ext.inner_max));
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
