#pragma once
// Grid geometry shared by the interpolation kernels. Values are stored one per
// node, first dimension fastest: node (i_1, ..., i_d) is element
// 1 + sum_k (i_k - 1) * t_k with t_1 = 1 and t_k = n_1 * ... * n_(k-1).
// Points are c x d matrices, point index fastest.

#include <cmath>
#include <cstdint>

#include "numerics/grid_axis_record.h"

// A stored value within 1e-6 of -999 marks a node without a value.
inline constexpr double kMissingValue = -999.0;
inline bool is_missing_value(double v) { return std::fabs(v + 999.0) < 1e-6; }

// Nearest whole number, halves away from zero, as nint gives it, but inline:
// the lookups round several codes per unit and a library call each would
// cost more than the rest of the lookup.
inline std::int64_t round_half_away(double x) {
  if (!(std::fabs(x) < 4.0e15)) return std::llround(x);
  const auto whole = static_cast<std::int64_t>(x);  // toward zero
  const double rest = x - static_cast<double>(whole);  // exact
  return whole + (rest >= 0.5) - (rest <= -0.5);
}

inline int round_int(double x) { return static_cast<int>(round_half_away(x)); }

// Point count of an axis: its real count plus 0.1, truncated toward zero.
inline int count_from_real(double x) { return static_cast<int>(x + 0.1); }

// Sum of a_i * b_i over i = 1..n in 32-bit arithmetic; 0 when n <= 0.
inline int integer_dot_product(int n, const int* a, const int* b) {
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// Cell of a coordinate: the node i at or below its position p = (x - L) S + 1,
// taken as floor(p + eps) and lowered to n - 1 at the last node, and the
// fraction f = p - i. The cell is also held inside 1..n-1 for coordinates off
// the axis, so no kernel ever reads outside the values: a fraction outside
// [0, 1] then shows up in the weight checks instead.
struct AxisCell {
  int cell;
  double fraction;
  bool at_last_node;  // floor(p + eps) reached n before it was lowered
};

inline AxisCell locate_cell(const GridAxisRecord& axis, int n, double x) {
  constexpr double kEpsilon = 2.220446049250313e-16;
  const double p = (x - axis.lower) * axis.step + 1.0;
  double cell = std::floor(p + kEpsilon);
  const bool at_last = cell >= n;
  if (cell > n - 1) cell = n - 1;
  if (!(cell >= 1)) cell = 1;  // also catches a NaN position
  return {static_cast<int>(cell), p - cell, at_last};
}

// Strides t_k of the d axes and their point counts n_k.
inline void axis_counts_and_strides(int d, const GridAxisRecord* axes, int* counts,
                                    std::int64_t* strides) {
  std::int64_t stride = 1;
  for (int k = 0; k < d; ++k) {
    counts[k] = count_from_real(axes[k].count);
    strides[k] = stride;
    stride *= counts[k];
  }
}
