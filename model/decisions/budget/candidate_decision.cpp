/*
 * Adapts the candidate gate and the decision value to the calls of the optimiser. All calls share
 * the work arrays, so start must come first and trial_value relies on what the preceding
 * trial_status left there.
 */
#include "decisions/budget/candidate_decision.h"

std::int32_t CandidateDecision::start(const Vec1<double>& x, double& lower, double& upper) {
  int status = 0;
  evaluate_candidate_decision(ctx_, static_cast<int>(x.size()), view(x), lower, upper, work_, 1,
                              status);
  return status;
}

std::int32_t CandidateDecision::trial_status(const Vec1<double>& x) {
  int status = 0;
  double lower = 0.0, upper = 0.0;  // scratch: the gate holds the last evaluation's bounds
  evaluate_candidate_decision(ctx_, static_cast<int>(x.size()), view(x), lower, upper, work_, 0,
                              status);
  return status;
}

double CandidateDecision::trial_value(const Vec1<double>& x) {
  // The point count comes from the work arrays, as the last evaluation left it.
  return interpolate_decision_value(ctx_, in_, work_.int_state(int_slot::kPointCount), view(x),
                                    work_, scratch_);
}
