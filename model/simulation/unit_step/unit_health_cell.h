#pragma once
// The health cell of a benefit unit, the ordinal of the permitted pair of its
// adults' health states that the grid's health dimension counts, and the order
// in which the unit's adults play the solution's first and second adult.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"

struct UnitHealthCell {
  bool modelled = false;  // health is a state at the unit's age
  std::int32_t cell = 1;
  std::int32_t partner_health = 1;  // h2: 1 unless the partner's health counts
  // 1: the reference adult is the solution's first adult; 2: the adults swap
  // roles (the reference adult's health code is the lower of the two).
  int adult_order = 1;
};

// Health counts when ModelOptions 45 is on and the age lies above the first
// age of health states (HealthOptions 7) or health counts at all ages. The
// partner's health is read only in the forward direction.
UnitHealthCell unit_health_cell(const Job& job, std::int32_t row, std::int32_t p,
                                const UnitPeriodRecord& record);
