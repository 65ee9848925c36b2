#pragma once
// One benefit unit one period backward: rebuilds its year in record column t
// (period column c) from the following year, which is complete.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

void simulate_bu_backward_step(Job& job, SimulationWork& work, std::int32_t row, std::int32_t c,
                               std::int32_t t, UnitPeriodRecord& record,
                               UnitPeriodFactors& factors, const AgeStateBounds& bounds);
