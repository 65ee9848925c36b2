/*
 * Stops the run with an internal error when a benefit unit's forward step is called, reading no
 * argument.
 */
#include "simulation/forward_step.h"

#include "core/fatal.h"

void simulate_bu_forward_step(Job&, SimulationWork&, std::int32_t, std::int32_t, int,
                              const UnitPeriodRecord&, const UnitPeriodFactors&,
                              const AgeStateBounds&) {
  internal_error("the forward step of a benefit unit is not available");
}
