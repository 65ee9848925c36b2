#pragma once
// One benefit unit one period forward: from its state in column g it
// evaluates the period (pension receipt, family, earnings, pension saving,
// taxes and benefits, spending) and writes its states of column g + 1.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

void simulate_bu_forward_step(Job& job, SimulationWork& work, std::int32_t h, std::int32_t g,
                              int precomputed_decisions, const UnitPeriodRecord& record,
                              const UnitPeriodFactors& factors, const AgeStateBounds& bounds);
