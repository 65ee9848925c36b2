#pragma once
// The expectation points of a decision, built out-turn by out-turn: the set-up
// and skip tests of the loop, the wage expectation, the continuous and
// discrete next-period states and the out-turn probability; then completion,
// checks and storage in the caller's arrays.

#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_work.h"

// The block of one out-turn: its points sit at P + 1 .. P + count.
struct OutturnBlock {
  int outturn = 0;
  int first = 0;  // P
  int count = 0;
  double adults_next = 1.0;  // A1
  int self_employed_next = 0, public_sector_next = 0;
  double op_cap = 0.0, pp_cap = 0.0, cp1_cap = 0.0;
};

// Loops over the out-turns; returns the number of points.
int build_expectation_points(const DecisionContext& ctx, DecisionWork& w, int first_call,
                             int changed_a, int changed_b);

// Replaces every point of the block by one point per wage node (the block
// grows w-fold) with its next-period wage; the estimated wage model with its
// second component expands twice.
void expand_wage_expectation(const DecisionContext& ctx, DecisionWork& w, OutturnBlock& block);

// How many copies of a block's node points the wage expectation makes: 1 at
// and above the last working age, else w, or w^2 for the estimated model with
// its second component.
int wage_expansion_factor(const DecisionContext& ctx);

// Checks and stores the points (int 201, 301..; real 1501..).
void store_expectation_points(const DecisionContext& ctx, DecisionWork& w, int point_count,
                              int changed_a, int changed_b);

// Stops when the block would not fit the M points of the work arrays.
void expect_point_room(const DecisionContext& ctx, int last_point);
