#pragma once
// The model's per-age solver of the life-cycle solution: prepares the
// expectations of the age, walks the discrete cells of its task preparing
// each cell's inputs, then evaluates the grid points of all the cells in one
// parallel loop over their lines (grid_point_loop.h), writing each point's
// rows of the age's result table (see age_solver.h); then checks the solved
// values.

#include "decisions/solution/age_solver.h"

void TM_GRID_CAL(Job& job, const AgeSolverInputs& inputs, GridResultMatrix& results, int period,
                 std::int64_t first_cell, std::int64_t last_cell, std::int64_t& first_row,
                 std::int64_t& end_row);

// What one call did, summed over the threads (for the benchmark).
struct SolverCounts {
  long optimiser_evaluations = 0;  // trials valued by the optimiser
  long tax_calls = 0;              // TAX_WRP calls of the outcome evaluations
};

// TM_GRID_CAL, adding its counts to `counts`.
void solve_age_counted(Job& job, const AgeSolverInputs& inputs, GridResultMatrix& results, int period,
                 std::int64_t first_cell, std::int64_t last_cell, std::int64_t& first_row,
                 std::int64_t& end_row, SolverCounts& counts);

// The check of an age's solved values in rows first_row + 1 .. end_row:
// a value that is not a finite number always stops; under power utility
// (ModelOptions element 1 not 1) a negative value stops unless the job's
// exemptions allow it, and values below 1e-7 raise the value accuracy level
// that the warnings report shows.
void check_age_values(Job& job, const GridResultMatrix& results, std::int64_t first_row,
                      std::int64_t end_row, int age);
