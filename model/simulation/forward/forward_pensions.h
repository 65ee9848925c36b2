#pragma once
// The pension procedures of a unit's forward step: private pensions (receipt,
// scheme participation, contributions, income, growth, bounds, next-period
// pots and their values) and the state pensions (rights, accruals, income and
// indexation, next-period rights). Each reads and writes the step's context
// and the unit's store rows; the forward step calls them in its fixed order.
// Procedures that write the next column (g1) do nothing when g is the last
// column held. They allocate nothing and touch only the unit's own rows.

#include "simulation/forward/forward_step_context.h"

// Private pensions.
void pension_receipt(ForwardStep& f);                    // wealth_now, op/pp values, taxagg
void contribution_scheme_participation(ForwardStep& f);  // dppart(h, g1)
// Runs the earnings-related accrual at its place (after the conversion of the
// contributions, before the check that none is negative); calling
// earnings_related_accrual again afterwards gives the same accrual.
void pension_contributions(ForwardStep& f);              // OPcont, PPcont, contributions
void pension_income(ForwardStep& f);                     // peninc(h, g)
void grow_pension_values(ForwardStep& f);                // op_value, pp_value
void pension_bound_tests(ForwardStep& f);                // bounds, employee contributions, ppc
// The draw of the category reads the expected wage of the next period, which
// the human-capital step gives.
void next_contribution_category(ForwardStep& f, double expected_next_wage);  // PPcr, dppart of g1
void next_pension_values(ForwardStep& f);                // OPpen, PPpen of g1
void bound_next_pension_pots(ForwardStep& f);            // OPpen, PPpen, cp2 of g1
void pension_values_for_wealth(ForwardStep& f);          // OPpenb, PPpenb of g1

// State pensions.
void state_pension_rights_at_start(ForwardStep& f);      // cp1_years, cp2_value
void earnings_related_accrual(ForwardStep& f);           // cp2_accrual
void qualifying_years_accrual(ForwardStep& f);           // cp1_accrual
void no_state_pension_accrual(ForwardStep& f);           // retired: both accruals 0
void state_pension_income_and_indexation(ForwardStep& f);
void store_state_pension_income(ForwardStep& f);         // cpinc(h, g)
void next_state_pension_rights(ForwardStep& f);          // cp1, cp2 of g1
void bound_qualifying_years(ForwardStep& f);             // cp1(h, g1)
