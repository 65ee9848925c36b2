#pragma once
// The context of a cell's decision evaluations, from the job and the
// expectations that the solver of an age prepared for the cell (its period
// state, channels, layout, cell state, quadrature rule and out-turns).

#include <span>

#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_value.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/expectations/disc_exp.h"

// Fills `ctx` (whose job is the cell's job) for the cell `ax.cell` at the
// age `ax.period`; `child_ages` receives the child groups' ages as integers
// and must outlive the context. Stops when the rule has more than 17 nodes.
// The pot price comes from the job load; a price that is not positive stops.
void make_decision_context(const AgeExpectations& ax, const AgeAxes& axes,
                           std::vector<int>& child_ages, DecisionContext& ctx);

// What the value of the cell's decisions adds to the job's values: the
// cell's adults, cohort and equivalence scale, the period's switch flag, the
// next age's layout code and the death and pension-wealth weight tables.
DecisionValueCell make_decision_value_cell(const AgeExpectations& ax, const DecisionContext& ctx,
                                           int switch_flag);
