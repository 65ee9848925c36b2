#pragma once
// Decisions from the reduced-form regression equations, for every unit of the
// simulated age in the columns p1..p2, on the driver's thread between the
// block loops. `record` element 1 carries the direction of the pass (-1
// backward, +1 forward); nothing else of it is read or written.
//
// Effects, by the row of each unit's reference adult: the employment codes of
// the unit's column, the pension receipt age (prec column 1), the unit's
// contribution rate, the four precomputed wage results and the consumption
// ratio of the work data, the row's labour income and leisure as the wages
// write them, the take-up draw of the tax-benefit evaluation of a poor unit,
// and `factors` element 13. The wages and the net incomes run only in the
// forward direction, the latter over units in parallel.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

void evaluate_reduced_form_decisions(Job& job, SimulationWork& work, std::int32_t p1,
                                     std::int32_t p2, UnitPeriodRecord& record,
                                     UnitPeriodFactors& factors, const AgeStateBounds& bounds);
