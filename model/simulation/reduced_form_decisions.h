#pragma once
// Decisions from the reduced-form regression equations, for every unit of the
// simulated age in the columns p1..p2, on the driver's thread between the
// block loops. `record` element 1 carries the direction of the pass.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

void evaluate_reduced_form_decisions(Job& job, SimulationWork& work, std::int32_t p1,
                                     std::int32_t p2, UnitPeriodRecord& record,
                                     UnitPeriodFactors& factors, const AgeStateBounds& bounds);
