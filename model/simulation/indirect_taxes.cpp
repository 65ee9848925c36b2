/*
 * Stops the run with an internal error before an amount is stored or returned.
 */
#include "simulation/indirect_taxes.h"

#include "core/fatal.h"

double compute_unit_indirect_taxes(Job&, std::int32_t, std::int32_t, std::int32_t,
                                   const UnitPeriodRecord&, int) {
  internal_error("the indirect taxes on spending are not available");
}
