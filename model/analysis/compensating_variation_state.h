#pragma once
// The state of a benefit unit of the population store as the solved grids of
// the loaded job hold it, for the compensating variations: one entry per
// state the job's options give the unit's age, in the order of the grid's
// dimensions. Ages up to NINT(ModelOptions 5) take the working-age layout,
// older ages the older layout. Money is in model prices (store money times
// the price factor F), wealth-type stocks per week (divided by 52).

#include <cstdint>
#include <vector>

#include "core/job.h"

// Where and when a unit is valued.
struct CompensatingVariationUnit {
  int row = 0;
  int column = 0;  // year column of the store
  int period = 0;  // age index
  int age = 0;     // in years
  int pension_age_rule = 0;  // 1..7, of the unit's cohort
  double price_factor = 1.0;  // F: store money times F is in model prices
};

// The health cell of the unit at its age, when the job has one (ModelOptions
// 45 with HealthOptions 3 and 7); 0 otherwise.
bool has_health_cell(const Job& job, int age);

// Fills `state` with the unit's entries and returns their number. Stops when
// the options ask for the temporary and persistent earnings innovations at a
// working age, which the state cannot hold.
int build_compensating_variation_state(const Job& job, const CompensatingVariationUnit& unit,
                                       std::vector<double>& state);
