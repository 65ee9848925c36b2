#pragma once
// The indirect taxes on a unit's spending in a period (two VAT rates and five
// duties) by a budget-share rule whose coefficients come from
// IndirectTaxParameters: the seven amounts are stored at (row, t) and their
// total is returned. With the switch (element 1) off nothing is stored and
// the total is 0. Writes only row `row`: safe on parallel threads.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

// Spending and net income are read at (row, t), the family at (row, c);
// record element 7 (years since the model's price year) sets the deflator.
double compute_unit_indirect_taxes(Job& job, std::int32_t row, std::int32_t c, std::int32_t t,
                                   const UnitPeriodRecord& record, int education_level);
