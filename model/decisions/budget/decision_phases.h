#pragma once
// The phases of a decision evaluation, in the order EXPECTATIONS_ADJUST runs
// them; each reads the context and the values earlier phases left in the
// work buffer's evaluation record. Declared here for the driver and the tests.

#include <span>

#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_work.h"

// Set-up: state copy, quantities of the option combination, the decoded
// components A, B, C (the chosen ones copied to real_state 2..4) and the
// cleared node vectors with one node in use.
void set_up_decision(const DecisionContext& ctx, int n_choices, std::span<const double> choices,
                     DecisionWork& w);

// Household block, first call only.
void compute_household_constants(const DecisionContext& ctx, DecisionWork& w);
void compute_decision_earnings(const DecisionContext& ctx, DecisionWork& w);
// Loads the pension positions, converts on take-up, pays insurance and state
// pensions; sets status 2 when the take-up timing test refuses the decision.
void compute_pensions_in_payment(const DecisionContext& ctx, DecisionWork& w, int& status);
void apply_self_employment_shock(const DecisionContext& ctx, DecisionWork& w);
void accrue_state_pension_rights(const DecisionContext& ctx, DecisionWork& w);

// ISA block (first call or a changed B).
void compute_isa_block(const DecisionContext& ctx, DecisionWork& w);

// The node dimension opened: the rule's weights, element 1 of every node
// vector not in `per_node` copied to the other nodes, every node in use.
void open_node_dimension(const DecisionContext& ctx, DecisionEvaluation& ev,
                         std::initializer_list<NodeVector> per_node);

// Contribution block (first call or a changed A).
void compute_pension_contributions(const DecisionContext& ctx, DecisionWork& w);

// Budget under taxes and benefits, on every call.
void compute_decision_budget(const DecisionContext& ctx, DecisionWork& w);

// The three caches.
void store_household_cache(const DecisionContext& ctx, DecisionWork& w);
void restore_household_cache(const DecisionContext& ctx, DecisionWork& w);
void store_isa_cache(const DecisionContext& ctx, DecisionWork& w);
void restore_isa_cache(const DecisionContext& ctx, DecisionWork& w);
void store_contribution_cache(const DecisionContext& ctx, DecisionWork& w);
void restore_contribution_cache(const DecisionContext& ctx, DecisionWork& w);
