#pragma once
// The context of a cell's decision evaluations, from the job and the
// expectations that the solver of an age prepared for the cell (its period
// state, channels, layout, cell state, quadrature rule and out-turns).

#include <span>

#include "decisions/budget/decision_context.h"
#include "decisions/expectations/age_expectations.h"
#include "decisions/expectations/disc_exp.h"

// What the evaluation reads and the expectations do not hold yet; the job
// load is to provide these. Defaults: annuity and price levels of 1.
struct DecisionJobValues {
  double pot_conversion_factor = 1.0;
  double base_price_level = 1.0;
};

// Fills `ctx` (whose job is the cell's job) for the cell `ax.cell` at the
// age `ax.period`; `child_ages` receives the child groups' ages as integers
// and must outlive the context. Stops when the rule has more than 17 nodes.
void make_decision_context(const AgeExpectations& ax, const AgeAxes& axes,
                           const DecisionJobValues& values, std::vector<int>& child_ages,
                           DecisionContext& ctx);
