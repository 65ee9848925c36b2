/*
 * Gives the benefit-unit backward step a body that ignores its arguments and calls internal_error.
 */
#include "simulation/backward_step.h"

#include "core/fatal.h"

void simulate_bu_backward_step(Job&, SimulationWork&, std::int32_t, std::int32_t, std::int32_t,
                               UnitPeriodRecord&, UnitPeriodFactors&, const AgeStateBounds&) {
  internal_error("the backward step of a benefit unit is not available");
}
