#pragma once
// The model's per-age solver of the life-cycle solution: prepares the
// expectations of the age and evaluates its grid points in parallel,
// writing each point's row of the age's result table (see age_solver.h).

#include "decisions/solution/age_solver.h"

// False until the per-age solver is built: until then a job's own solve
// (without test services) solves nothing and prints nothing, as before the
// driver existed. Set it to true together with the body of TM_GRID_CAL.
inline constexpr bool kPerAgeSolverBuilt = false;

// Not yet built: solves nothing and leaves the zero-filled table as the
// age's results; it reports the task's rows so the slice solution goes on.
void TM_GRID_CAL(Job& job, const AgeSolverInputs& inputs, GridResultMatrix& results, int period,
                 std::int64_t first_cell, std::int64_t last_cell, std::int64_t& first_row,
                 std::int64_t& end_row);
