#pragma once
// The per-age solver as the slice solution calls it, once per age of the
// slice from the oldest to the youngest.
//
// Before the call the slice solution has built, for the age being solved:
//   - `inputs.link`: the value function of the next older age (one row per
//     point of that age, L columns; one row of zeros at the oldest age);
//   - `inputs.next_age_axes`: the axis records of the next older age (one
//     record of zeros at the oldest age) and `inputs.current_age_axes` those
//     of the age itself, one record per active dimension;
//   - `results`: the age's result table, zero-filled, with one row per grid
//     point and the age's present columns (`results.columns`, see
//     `result_columns`).
// The solver writes the rows of its task's points (a result that does not
// exist at a point is -999) and sets `first_row` to the task's row offset of
// the age and `end_row` to that offset plus the task's row count, which the
// slice solution checks against the state grid's task table.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/job.h"
#include "decisions/expectations/value_function_link.h"
#include "decisions/solution/grid_solution.h"
#include "numerics/grid_axis_record.h"

struct AgeSolverInputs {
  const ValueFunctionLink& link;
  const std::vector<GridAxisRecord>& next_age_axes;     // next_age_axis_count = size()
  const std::vector<GridAxisRecord>& current_age_axes;  // current_age_axis_count = size()
};

// (job, inputs, results, period = age index, first cell, last cell, out first row, out end row)
using AgeSolver = std::function<void(Job& job, const AgeSolverInputs& inputs, GridResultMatrix& results,
                                     int period, std::int64_t first_cell, std::int64_t last_cell,
                                     std::int64_t& first_row, std::int64_t& end_row)>;
