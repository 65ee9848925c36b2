#pragma once
// The gate through which every candidate decision of a grid point is
// evaluated: it decides whether the outcome evaluation has to run again (only
// when an optional component moved), runs it and the consumption bounds when
// needed, and says whether the candidate is feasible. The last evaluation's
// bounds and status are kept with the work arrays (DecisionWork::gate), so a
// trial that changes consumption alone is still tested against the bounds its
// components allow: a caller may pass scratch bounds on every trial.

#include <span>

#include "decisions/budget/consumption_bounds.h"
#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_work.h"

// A component moved when |x - y| > (|x| + |y| + 1e-10) 2^-26.
bool component_changed(double trial, double stored);

// Consumption may lie this far outside its interval.
inline constexpr double kConsumptionMargin = 1e-5;

// The consumption bounds of the points the last outcome evaluation stored in
// the work arrays (int 201 points, real blocks from element 1501). `upper` is
// read: it is kept when no point counts.
void CONSUMPTION_BOUNDS(const DecisionContext& ctx, const DecisionWork& work, double& lower,
                        double& upper, int& status);

// Status 0 feasible; 1 consumption outside its bounds or no consumption
// affordable; other values as the outcome evaluation left them (2: decision
// not permitted). first_call 1 evaluates everything and leaves consumption
// untested; first_call 0 re-evaluates the outcome only for the components
// that moved and tests consumption against the bounds of the last evaluation
// in every case. A trial with first_call 0 before any first call on the
// arrays stops the run.
void evaluate_candidate_decision(const DecisionContext& ctx, int n_choices,
                                 std::span<const double> choices, double& lower, double& upper,
                                 DecisionWork& work, int first_call, int& status);
