#pragma once
// The outcome of one candidate decision of a benefit unit at a grid point:
// the unit's incomes, pension and asset positions, taxes and benefits under
// the decision, and the weighted next-period states (expectation points) that
// its value is interpolated over. Runs on a worker thread on that thread's
// DecisionWork; the context is shared and only read.
//
// Work arrays (1-based, DecisionWork::int_state and real_state), filled by
// the caller before a first call:
//   int 11..13 flags of the components A (contribution rate), B (ISA
//   contribution), C (risky share); 21 the number v of state values; 22, 23
//   employment options; 24 training option; 25 contribution regime; 26
//   take-up now; 27 unemployment pass (row of the out-turn probabilities);
//   real 11..10+v the grid point's state; 31..38 the option combination;
//   51..53 the fixed values of A, B, C.
// Results: real 2..4 the chosen components; int 201 the number of points,
// 301.. points per out-turn; real 1501.. probabilities, resources, committed
// costs, indirect-tax intercepts and slopes (M each), then the D next-age
// state columns (M each); real 132 and 156 two time costs; the caches at
// int 101..119, 199 and real 101..159, 501, 751, 1001.

#include <span>

#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_work.h"

// `status` is left as it is, or set to 2 when the take-up timing test refuses
// the decision. `changed_c` is never read: C is taken into account on every
// call.
void EXPECTATIONS_ADJUST(const DecisionContext& ctx, int n_choices,
                         std::span<const double> choices, DecisionWork& work, int first_call,
                         int changed_a, int changed_b, int changed_c, int& status);
