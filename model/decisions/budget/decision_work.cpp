/*
 * Sizes the work arrays of a decision evaluation before use and gives the integer and real lengths
 * that a caller can pass in. Requests below a built-in minimum are raised to it.
 */
#include "decisions/budget/decision_work.h"

#include <algorithm>

namespace {

template <typename T>
void grow(Vec1<T>& v, int length) {
  if (v.size() < length) v.resize(length);
}

}  // namespace

void DecisionWork::reserve(int int_length, int real_length, int max_points, int next_count,
                           int tax_output_count) {
  grow(int_state, std::max(int_length, int_slot::kPointsPerOutturn));
  grow(real_state, std::max(real_length, real_slot::kPoints + 5 * std::max(max_points, 1) - 1));
  grow(state_copy, std::max(real_length, 1));
  const int m = std::max(max_points, 1);
  if (points.extent(1) < m) points.resize(m, static_cast<int>(kPointQuantityCount));
  // Taking the present width into account keeps a call that needs more rows but fewer columns from
  // narrowing the array.
  const std::int64_t columns = std::max<std::int64_t>(std::max(next_count, 1), point_state.extent(2));
  if (point_state.extent(1) < m || point_state.extent(2) < columns) point_state.resize(m, columns);
  grow(tax_inputs, 119);
  grow(tax_outputs, std::max(tax_output_count, 20));
}

int decision_int_length(int outturn_count) { return outturn_count + 300; }

// For example, 3 next dimensions and 10 points give 11 x 10 + 1500 = 1610.
int decision_real_length(int next_dimension_count, int max_points) {
  return (next_dimension_count + 8) * max_points + 1500;
}
