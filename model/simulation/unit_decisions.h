#pragma once
// The decisions of one benefit unit at its state in a period, interpolated
// from the solved decision rules of the simulated age.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

// Row `row` of the unit's reference adult, state read at column `p`,
// decisions written at column `c`.
void interpolate_bu_decisions_from_grids(Job& job, SimulationWork& work, std::int32_t row,
                                         std::int32_t p, std::int32_t c,
                                         const UnitPeriodRecord& record,
                                         UnitPeriodFactors& factors, const AgeStateBounds& bounds);
