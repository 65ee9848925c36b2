/*
 * Defines the pension steps that act on a ForwardStep: each one stops the run through the same
 * internal error and leaves the step it is given unchanged.
 */
#include "simulation/forward_pensions.h"

#include "core/fatal.h"

namespace {
// Control does not come back from this call, so a forward step cannot go on with pension amounts
// that were never set. The message names the group of steps, not the one reached.
[[noreturn]] void missing() { internal_error("the pension steps of the forward step are not available"); }
}  // namespace

void pension_receipt(ForwardStep&) { missing(); }
void contribution_scheme_participation(ForwardStep&) { missing(); }
void pension_contributions(ForwardStep&) { missing(); }
void pension_income(ForwardStep&) { missing(); }
void grow_pension_values(ForwardStep&) { missing(); }
void pension_bound_tests(ForwardStep&) { missing(); }
void next_contribution_category(ForwardStep&) { missing(); }
void next_pension_values(ForwardStep&) { missing(); }
void bound_next_pension_pots(ForwardStep&) { missing(); }
void pension_values_for_wealth(ForwardStep&) { missing(); }
void state_pension_rights_at_start(ForwardStep&) { missing(); }
void earnings_related_accrual(ForwardStep&) { missing(); }
void qualifying_years_accrual(ForwardStep&) { missing(); }
void no_state_pension_accrual(ForwardStep&) { missing(); }
void state_pension_income_and_indexation(ForwardStep&) { missing(); }
void store_state_pension_income(ForwardStep&) { missing(); }
void next_state_pension_rights(ForwardStep&) { missing(); }
void bound_qualifying_years(ForwardStep&) { missing(); }
