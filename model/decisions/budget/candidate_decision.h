#pragma once
// The decision evaluation as the optimiser values it: one grid point and
// option combination on one thread's work arrays. `start` makes the first
// call for the starting decision; afterwards every trial of the search goes
// through trial_status (the candidate gate with scratch bounds: the bounds
// that hold are those the work arrays keep from the last evaluation) and,
// when feasible, trial_value (the decision value over the stored points).
// Bind it to the optimiser with CandidateDecisionRef.

#include <cstdint>
#include <span>

#include "core/arrays.h"
#include "decisions/budget/candidate_gate.h"
#include "decisions/budget/decision_value.h"
#include "decisions/optimiser/objective.h"

class CandidateDecision {
 public:
  // All four must outlive the object; the work arrays hold the grid point
  // and option combination, written by the caller.
  CandidateDecision(const DecisionContext& ctx, const DecisionValueInputs& value_inputs,
                    DecisionWork& work, DecisionValueScratch& scratch)
      : ctx_(ctx), in_(value_inputs), work_(work), scratch_(scratch) {}

  // First call for x(1..n): evaluates everything; lower and upper receive
  // the consumption bounds (upper is read as the value kept when no point
  // counts). Consumption is not tested. Returns the gate's status.
  std::int32_t start(const Vec1<double>& x, double& lower, double& upper);

  // A trial of the search (first_call 0); 0 feasible, 1 infeasible
  // consumption, other values as the outcome evaluation left them.
  std::int32_t trial_status(const Vec1<double>& x);

  // The value of x over the points of the last evaluation; call after a
  // status of 0 for the same x. Also writes real_state 401 and 402.
  double trial_value(const Vec1<double>& x);

  DecisionWork& work() { return work_; }

 private:
  static std::span<const double> view(const Vec1<double>& x) {
    return {x.data(), static_cast<std::size_t>(x.size())};
  }
  const DecisionContext& ctx_;
  const DecisionValueInputs& in_;
  DecisionWork& work_;
  DecisionValueScratch& scratch_;
};

static_assert(CandidateDecisionEvaluation<CandidateDecision>);
