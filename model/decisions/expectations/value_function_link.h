#pragma once
// The value function of the age just above the age being solved, as the
// expectations of that age read it: one row per grid point of the next older
// age (in point order) and L columns, column 1 the maximised value and, with
// quasi-hyperbolic discounting, columns 2 and 3 its two further value
// components. The solver builds it per age (from the next older age's result
// table, a stored link file or a one-age neighbour's slice file) and keeps it
// alive while the cells of the age are evaluated. The oldest age of the life
// course has no next age: its link is one row of L zeros.

#include <cstdint>

#include "core/arrays.h"
#include "core/job_options.h"

struct ValueFunctionLink {
  Array2<double> values;  // (next-age point, column)

  std::int64_t point_count() const { return values.extent(1); }
  int column_count() const { return static_cast<int>(values.extent(2)); }
};

// L: 3 with quasi-hyperbolic discounting (ModelOptions element 49 > 0.5), else 1.
inline int value_link_columns(const JobOptions& options) {
  return options.ModelOptions(49) > 0.5 ? 3 : 1;
}

// The link of the oldest age: one row of L zeros.
inline ValueFunctionLink terminal_value_function_link(const JobOptions& options) {
  ValueFunctionLink link;
  link.values.resize(1, value_link_columns(options));
  return link;
}
