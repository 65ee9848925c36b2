#pragma once
// Work vectors of the search routines, sized once for the number of choice
// variables n and reused by every call that follows: a worker thread that
// keeps one workspace never allocates while it optimises. Sizing again for the
// same or a smaller n reuses the storage.

#include <cstdint>
#include <vector>

#include "core/arrays.h"

// to(1..n) := from(1..n)
inline void copy_point(std::int32_t n, const Vec1<double>& from, Vec1<double>& to) {
  for (std::int32_t k = 1; k <= n; ++k) to(k) = from(k);
}

struct SimplexWorkspace {
  std::vector<Vec1<double>> vertex, reordered;  // n + 1 vertices of n reals
  Vec1<double> value, reordered_value;          // n + 1 values
  Vec1<std::int32_t> rank;                      // n + 1
  Vec1<double> centroid, reflected, expanded, contracted;
  void size_for(std::int32_t n);
};

struct LineWorkspace {
  Vec1<double> start;       // the untouched start point
  Vec1<double> a, b;        // interval ends
  Vec1<double> best, second, previous, trial;  // x, w, v, u
  Vec1<double> lower_point;   // L of the scan for equal values
  Vec1<double> bracket_trial;  // W of the bracketing
  void size_for(std::int32_t n);
};

struct DirectionSetWorkspace {
  Vec1<double> lower, upper, point;  // copies of the caller's box and point
  Vec1<double> iteration_start, extrapolated, direction;  // pt, ptt, xit
  Vec1<double> segment_start, segment_end;                // P', Q'
  Vec1<double> candidate, order_key;
  Vec1<std::int32_t> order;
  Array2<double> directions;  // n x n, one direction per column
  LineWorkspace line;
  void size_for(std::int32_t n);
};

struct OptimiserWorkspace {
  Vec1<double> lower, upper, point;  // the driver's copies of the caller's vectors
  SimplexWorkspace simplex;
  LineWorkspace line;
  DirectionSetWorkspace direction_set;
  void size_for(std::int32_t n);
};
