#pragma once
// The set-up of one age's expectations, in the order the solver of an age
// runs it before any cell: period state, quadrature rule, channels and
// tables, state layout checked against the job's state grid.

#include <vector>

#include "decisions/expectations/disc_exp.h"
#include "decisions/grid/state_grid.h"

struct AgeAxes {
  std::vector<GridAxisRecord> current;  // the age's active axes
  std::vector<GridAxisRecord> next;     // the next age's (empty at the last age)
};

void prepare_age_expectations(const Job& job, const ExpectationSettings& settings,
                              const StateGrid& grid, int age_index, AgeExpectations& ax,
                              AgeAxes& axes);

// The per-age set-up of every age of the job, run once when the job's state
// grid is built: a job whose channels or state layout cannot agree with its
// grid, or whose outcome rules refuse an age, stops here, before any age is
// solved, instead of at that age after the older ages were solved.
void check_expectations_against_grid(const Job& job, const StateGrid& grid);
