#pragma once
// The state point of a benefit unit: its position in the state space of its
// age, one component per active grid dimension of the age in the grid's
// order. Working ages (up to the last working age, ModelOptions 5) and
// retirement ages have their own layouts.

#include <array>
#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"
#include "simulation/unit_step/unit_health_cell.h"

// Room for every candidate dimension with the most child groups the grid
// lookups accept.
inline constexpr int kMaxUnitStateComponents = 96;

struct UnitStatePoint {
  std::array<double, kMaxUnitStateComponents> x{};
  int count = 0;
  const double* data() const { return x.data(); }
};

// Builds the point of the unit of row `row` (state read at year column `p`,
// money and pension states at record column `c`). Each state goes to the
// dimension the state grid gives it at the simulated age, so the point has
// exactly the age's dimensions even where the option thresholds of the
// layouts and of the grid differ; a dimension without a state of the layout
// holds 0. Stops when the decision rules are not those of the grid's age.
void build_unit_state_point(const Job& job, const SimulationWork& work, std::int32_t row,
                            std::int32_t p, std::int32_t c, const UnitPeriodRecord& record,
                            const UnitPeriodFactors& factors, const AgeStateBounds& bounds,
                            const UnitHealthCell& health, UnitStatePoint& point);
