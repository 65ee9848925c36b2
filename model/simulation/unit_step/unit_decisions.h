#pragma once
// The decisions of one benefit unit at its state in a period, interpolated
// from the solved decision rules of the simulated age.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

// Row `row` of the unit's reference adult, state read at column `p`,
// decisions written at column `c` (train_decis at `p`, the take-up age in
// the `prec` column of the record's alternative flag, the contribution rate
// in work.unit_contribution_rate(row)). Writes nothing when the job takes no
// decision from the solution (uses_solved_decisions 0).
void interpolate_bu_decisions_from_grids(Job& job, SimulationWork& work, std::int32_t row,
                                         std::int32_t p, std::int32_t c,
                                         const UnitPeriodRecord& record, UnitPeriodFactors& factors,
                                         const AgeStateBounds& bounds);

// Takes the grid lookups' copy of the job's settings and gives every thread
// of the coming block loops its interpolation scratch. Run on the main thread
// before the block loop of each age, once the decision rules of the age are
// set up; a call on the main thread without it prepares on first use.
void prepare_unit_decisions(const Job& job, SimulationWork& work);
