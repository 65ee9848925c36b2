/*
 * Passes the estimation's minimisations and single evaluations on to the optimiser shared with the
 * life-cycle solution. The evaluators all end in one call that names the estimation's objective
 * table, so they agree on which kinds exist.
 */
#include "estimation/estimation_optimiser.h"

#include "decisions/optimiser/fn_minimise.h"

Objective estimation_objective(const Vec1<std::int32_t>& integer_options, ObjectiveRef loss) {
  Objective objective;
  // An empty option vector gives kind 0 instead of a read past its end.
  objective.kind = integer_options.size() >= 1 ? integer_options(1) : 0;
  objective.estimation_loss = loss;
  return objective;
}

void minimise_estimation_objective(std::int32_t n, Vec1<double>& lower, Vec1<double>& upper,
                                   Vec1<double>& point, double& minimum,
                                   std::int32_t routine_override, const Objective& objective,
                                   const JobOptions& options, Console& console,
                                   std::int32_t& status) {
  // The last member selects the estimation's variant; settings built without it run the life-cycle
  // solution's.
  const OptimiserSettings settings{options.SolverOptions, options.EstimationOptions, console,
                                   kEstimationOptimiser};
  FN_MINIMISE(n, lower, upper, point, minimum, routine_override, objective, settings, status);
}

double evaluate_objective(std::int32_t n, const Vec1<double>& x, const Objective& objective) {
  return FN_OBJECTIVE(n, x, objective, ObjectiveTable::kEstimation);
}

double evaluate_objective_with_flag(std::int32_t n, const Vec1<double>& x,
                                    const Objective& objective, std::int32_t& flag) {
  // Set before the evaluation, so the caller's old value is gone even if the evaluation stops the
  // run.
  flag = 0;
  return evaluate_objective(n, x, objective);
}

double evaluate_objective_single(double x, const Objective& objective) {
  Vec1<double> one(1);
  one(1) = x;
  return evaluate_objective(1, one, objective);
}
