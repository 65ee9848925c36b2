// The optimiser on Rosenbrock's function from (-1.2, 1) in [-2, 2]^2, through
// the driver and the decision objective's interface, as the grid points of an
// age call it: evaluations per second for the simplex and the direction-set
// search, with one workspace kept across calls.

#include <benchmark/benchmark.h>

#include <sstream>

#include "core/console.h"
#include "core/option_record.h"
#include "decisions/optimiser/fn_minimise.h"

namespace {

struct RosenbrockDecision {
  std::int64_t evaluations = 0;
  std::int32_t trial_status(const Vec1<double>&) { return 0; }
  double trial_value(const Vec1<double>& x) {
    ++evaluations;
    return -rosenbrock_function(x);
  }
};

void BM_optimiser_rosenbrock(benchmark::State& state) {
  OptionRecord solver("SolverOptions", 10), estimation("EstimationOptions", 196);
  solver(2) = 1;
  solver(3) = static_cast<double>(state.range(0));  // 1 direction set, 2 simplex
  std::ostringstream out;
  std::istringstream in;
  Console console(out, in);
  const OptimiserSettings settings{solver, estimation, console};
  RosenbrockDecision decision;
  const Objective objective{kObjectiveDecisionValue, CandidateDecisionRef(decision), {}};
  OptimiserWorkspace work;
  Vec1<double> lower(2), upper(2), x(2);
  for (auto _ : state) {
    lower(1) = lower(2) = -2.0;
    upper(1) = upper(2) = 2.0;
    x(1) = -1.2;
    x(2) = 1.0;
    double f = 0.0;
    std::int32_t status = 0;
    FN_MINIMISE(2, lower, upper, x, f, 0, objective, settings, status, work);
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(decision.evaluations);
  state.counters["evaluations_per_search"] =
      static_cast<double>(decision.evaluations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_optimiser_rosenbrock)->Arg(2)->Arg(1)->ArgNames({"routine"});

}  // namespace
