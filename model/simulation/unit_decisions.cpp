/*
 * Hands each call straight to internal_error: the parameters are unnamed, so neither the store nor
 * the unit's factors are touched here.
 */
#include "simulation/unit_decisions.h"

#include "core/fatal.h"

void interpolate_bu_decisions_from_grids(Job&, SimulationWork&, std::int32_t, std::int32_t,
                                         std::int32_t, const UnitPeriodRecord&,
                                         UnitPeriodFactors&, const AgeStateBounds&) {
  internal_error("the decisions at a unit's state are not available");
}
