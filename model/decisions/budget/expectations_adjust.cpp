/*
 * Evaluates one decision: the household, ISA and contribution blocks are each computed and cached,
 * or restored when their decision has not changed. The budget and the expectation points then
 * follow on every accepted call. The block order is fixed, since each works on the nodes the one
 * before it left.
 */
#include "decisions/budget/expectations_adjust.h"

#include "decisions/budget/decision_phases.h"
#include "decisions/budget/outturn_points.h"

void EXPECTATIONS_ADJUST(const DecisionContext& ctx, int n_choices,
                         std::span<const double> choices, DecisionWork& w, int first_call,
                         int changed_a, int changed_b, int /*changed_c*/, int& status) {
  set_up_decision(ctx, n_choices, choices, w);

  // After a refused first call the next must again be a first call, or the restores would read
  // slots this decision never filled.
  if (first_call == 1) {
    compute_household_constants(ctx, w);
    compute_decision_earnings(ctx, w);
    compute_pensions_in_payment(ctx, w, status);
    // A refused decision leaves no cache behind.
    if (status != 0) return;
    apply_self_employment_shock(ctx, w);
    accrue_state_pension_rights(ctx, w);
    store_household_cache(ctx, w);
  } else {
    restore_household_cache(ctx, w);
  }

  if (first_call == 1 || changed_b == 1) {
    compute_isa_block(ctx, w);
    store_isa_cache(ctx, w);
  } else {
    restore_isa_cache(ctx, w);
  }

  if (first_call == 1 || changed_a == 1) {
    compute_pension_contributions(ctx, w);
    store_contribution_cache(ctx, w);
  } else {
    restore_contribution_cache(ctx, w);
  }

  compute_decision_budget(ctx, w);
  const int points = build_expectation_points(ctx, w, first_call, changed_a, changed_b);
  store_expectation_points(ctx, w, points, changed_a, changed_b);
}
