#pragma once
// The indirect taxes on a unit's spending in a period: the seven amounts are
// stored at (row, t) and their total is returned.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

double compute_unit_indirect_taxes(Job& job, std::int32_t row, std::int32_t c, std::int32_t t,
                                   const UnitPeriodRecord& record, int education_level);
