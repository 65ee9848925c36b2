/*
 * Values one trial point for the search routines, by a switch on the objective kind that either
 * calls the evaluation bound by the caller or computes a test function. The result is a quantity
 * to minimise, so a decision value comes back with its sign reversed.
 */
#include "decisions/optimiser/objective.h"

#include "core/fatal.h"

double rosenbrock_function(const Vec1<double>& x) {
  if (x.size() < 2) internal_error("the Rosenbrock test function needs two choice variables");
  // At x = (-1.2, 1), a is 1 - 1.44 = -0.44 and b is 2.2, giving 19.36 + 4.84 = 24.2.
  const double a = x(2) - x(1) * x(1);
  const double b = 1.0 - x(1);
  return 100.0 * a * a + b * b;
}

double sum_of_squares_function(std::int32_t n, const Vec1<double>& x) {
  double sum = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) sum += 100.0 * x(k) * x(k);
  return sum;
}

namespace {

[[noreturn]] void objective_not_recognised() {
  fatal_stop({"function optimisation not recognised - please contact TOVEK for support"});
}

}  // namespace

double FN_OBJECTIVE(std::int32_t n, const Vec1<double>& x, const Objective& objective,
                    ObjectiveTable table) {
  switch (objective.kind) {
    case kObjectiveDecisionValue: {
      if (!objective.decision.bound())
        internal_error("decision objective asked for without a candidate evaluation");
      // The status is asked first, and an infeasible point returns without a value call. A
      // feasible decision worth 5 scores -5 and beats the 1.0 returned here.
      if (objective.decision.trial_status(x) == kInfeasibleCandidate) return kInfeasibleObjective;
      return -objective.decision.trial_value(x);
    }
    case kObjectiveRosenbrock:
      return rosenbrock_function(x);
    case kObjectiveSumOfSquares:
      if (table == ObjectiveTable::kEstimation) objective_not_recognised();
      return sum_of_squares_function(n, x);
    case kObjectiveEstimationLoss:
      if (objective.estimation_loss.bound()) return objective.estimation_loss(x);
      objective_not_recognised();
    default:
      objective_not_recognised();
  }
}
