/*
 * Stops with an internal error on every call, so no caller carries on without these decisions.
 */
#include "simulation/reduced_form_decisions.h"

#include "core/fatal.h"

void evaluate_reduced_form_decisions(Job&, SimulationWork&, std::int32_t, std::int32_t,
                                     UnitPeriodRecord&, UnitPeriodFactors&, const AgeStateBounds&) {
  internal_error("the reduced-form decisions are not available");
}
