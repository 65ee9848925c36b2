// The estimation's instance of the optimiser against the life-cycle
// solution's, difference by difference, through the drivers and the shared
// routines with each instance's settings.
#include "estimation/estimation_optimiser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/optimiser/direction_set_search.h"
#include "decisions/optimiser/fn_minimise.h"
#include "decisions/optimiser/line_minimisation.h"
#include "decisions/optimiser/simplex_search.h"
#include "decisions/optimiser/optimiser_test_support.h"
#include "testing/fatal_lines.h"
#include "testing/test_job.h"

namespace {

struct InstanceRun {
  Vec1<double> x;
  double f = -123.0;
  std::int32_t status = -5;
  std::vector<std::string> lines;
  std::int64_t evaluations = 0;
};

// One driver call of either instance on `loss` as objective kind `kind`.
InstanceRun minimise(bool estimation, JobOptions& options, std::int32_t kind,
                     std::function<double(const Vec1<double>&)> loss, Vec1<double> lower,
                     Vec1<double> upper, Vec1<double> x, std::int32_t routine_override = 0) {
  CapturedConsole console;
  RecordingObjective objective(std::move(loss));
  Objective o;
  o.kind = kind;
  o.estimation_loss = ObjectiveRef(objective);
  InstanceRun run;
  run.x = std::move(x);
  const auto n = static_cast<std::int32_t>(run.x.size());
  if (estimation) {
    minimise_estimation_objective(n, lower, upper, run.x, run.f, routine_override, o, options,
                                  console.console, run.status);
  } else {
    const OptimiserSettings settings{options.SolverOptions, options.EstimationOptions,
                                     console.console};
    FN_MINIMISE(n, lower, upper, run.x, run.f, routine_override, o, settings, run.status);
  }
  run.lines = console.lines();
  run.evaluations = objective.evaluations;
  return run;
}

double bowl(const Vec1<double>& x) {
  double s = 0;
  for (std::int64_t k = 1; k <= x.size(); ++k) s += (x(k) - 0.3) * (x(k) - 0.3);
  return s;
}

TEST(EstimationOptimiser, ObjectiveTableHasTheLossAndNoKindFour) {
  TestJob t;
  const Vec1<double> x = vec({0.5, 2.0});
  Objective four;
  four.kind = kObjectiveSumOfSquares;
  EXPECT_EQ(FN_OBJECTIVE(2, x, four), 100 * (0.25 + 4.0));
  EXPECT_EQ(fatal_lines([&] { evaluate_objective(2, x, four); }),
            std::vector<std::string>{
                "function optimisation not recognised - please contact TOVEK for support"});
  RecordingObjective loss(bowl);
  Vec1<std::int32_t> integer_options(4);
  integer_options(1) = kObjectiveEstimationLoss;
  const Objective three = estimation_objective(integer_options, ObjectiveRef(loss));
  std::int32_t flag = 7;
  EXPECT_EQ(evaluate_objective_with_flag(2, x, three, flag), bowl(x));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(evaluate_objective_single(0.5, three), bowl(vec({0.5})));
  EXPECT_EQ(loss.evaluations, 2);
  // Kind 4 through the estimation's driver: one pass of SolverOptions element
  // 9, whose first evaluation stops the run.
  t.options().SolverOptions(9) = 2;
  const auto lines = fatal_lines([&] {
    minimise(true, t.options(), kObjectiveSumOfSquares, bowl, vec({0, 0}), vec({1, 1}),
             vec({0.5, 0.5}));
  });
  EXPECT_EQ(lines.front(), "function optimisation not recognised - please contact TOVEK for support");
}

TEST(EstimationOptimiser, PassesAndRoutinesOfKindsTwoAndThree) {
  struct Case {
    const char* name;
    bool estimation;
    std::int32_t kind;
    double passes, solver_routine, estimation_routines[3];
    std::int32_t routine_override;
    std::vector<std::string> lines;
    std::int64_t evaluations;  // -1: a fatal stop for the routine id
  };
  const Case cases[] = {
      // Element 7 = 3.5 rounds to 4: the warning (its own wording in each
      // instance), then three passes.
      {"kind 3, 3.5 passes, simplex from SolverOptions 9", true, 3, 3.5, 2, {3, 3, 3}, 0,
       {"maximum number of iterative search routines = 3",
        "this maximum imposed on parameter estations"}, 0},
      {"the solver's kind 3 takes EstimationOptions 8 to 10", false, 3, 3.5, 3, {2, 2, 2}, 0,
       {"maximum number of iterative search routines = 3",
        "this maximum imposed on parameter estimations"}, 0},
      {"kind 3, 2.5 passes: three, no warning", true, 3, 2.5, 2, {9, 9, 9}, 0, {}, 0},
      {"kind 3, routine 3 stops before any evaluation", true, 3, 1, 3, {2, 2, 2}, 0, {}, -1},
      {"kind 2: EstimationOptions 8, whatever the override", true, 2, 0, 3, {2, 9, 9}, 3, {}, 0},
      {"the solver's kind 2 takes the override", false, 2, 0, 3, {3, 9, 9}, 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestJob t;
    JobOptions& o = t.options();
    o.EstimationOptions(7) = c.passes;
    o.SolverOptions(9) = c.solver_routine;
    for (int k = 0; k < 3; ++k) o.EstimationOptions(8 + k) = c.estimation_routines[k];
    auto run = [&] {
      return minimise(c.estimation, o, c.kind, rosenbrock, vec({-2, -2}), vec({2, 2}),
                      vec({-1.2, 1.0}), c.routine_override);
    };
    if (c.evaluations < 0) {
      EXPECT_EQ(fatal_lines(run).front(),
                "optimisation routine not recognised - please contact TOVEK for support");
      continue;
    }
    const InstanceRun r = run();
    EXPECT_EQ(r.lines, c.lines);
    // Every case runs the simplex; three passes chain from where each stopped.
    Vec1<double> x = vec({-1.2, 1.0}), lower = vec({-2, -2}), upper = vec({2, 2});
    const int passes = c.kind == 3 ? 3 : 1;
    CapturedConsole console;
    RecordingObjective f(rosenbrock);
    SimplexWorkspace work;
    for (int p = 1; p <= passes; ++p) {
      double value = 0;
      std::int32_t status = 0;
      SIMPLEX_SEARCH(2, lower, upper, x, value, SearchContext{ObjectiveRef(f), console.console},
                     status, work);
    }
    EXPECT_EQ(r.x(1), x(1));
    EXPECT_EQ(r.x(2), x(2));
  }
}

TEST(EstimationOptimiser, NoPassLeavesPointMinimumAndStatusAsTheyWere) {
  TestJob t;
  t.options().EstimationOptions(7) = 0;
  const InstanceRun est = minimise(true, t.options(), 3, bowl, vec({0}), vec({1}), vec({0.5}));
  EXPECT_EQ(est.x(1), 0.5);
  EXPECT_EQ(est.f, -123.0);
  EXPECT_EQ(est.status, -5);
  EXPECT_EQ(est.evaluations, 0);
  // The solver's instance values the start point.
  const InstanceRun life = minimise(false, t.options(), 3, bowl, vec({0}), vec({1}), vec({0.5}));
  EXPECT_EQ(life.f, bowl(vec({0.5})));
}

TEST(EstimationOptimiser, LineSearchNeitherValuesNorFallsBackToItsStart) {
  // A start within 1e-10 of the lower end is searched from 0.05: the start
  // is the best point of all, the search finds the trough at 0.9.
  const double start = 5e-11;
  auto g = [start](const Vec1<double>& x) {
    return x(1) == start ? -1.0 : std::abs(x(1) - 0.9);
  };
  TestJob t;
  t.options().EstimationOptions(7) = 1;
  t.options().SolverOptions(9) = 1;      // BRENT for one parameter (estimation)
  t.options().EstimationOptions(8) = 1;  // and for the solver's kind 3
  const InstanceRun est = minimise(true, t.options(), 3, g, vec({0}), vec({1}), vec({start}));
  EXPECT_NEAR(est.x(1), 0.9, 1e-3);
  EXPECT_EQ(est.f, g(est.x));
  const InstanceRun life = minimise(false, t.options(), 3, g, vec({0}), vec({1}), vec({start}));
  EXPECT_EQ(life.x(1), start);
  EXPECT_EQ(life.f, -1.0);
  // On a smooth line the two reach the same point, the estimation with one
  // evaluation less.
  const InstanceRun smooth_est =
      minimise(true, t.options(), 3, bowl, vec({0}), vec({1}), vec({0.6}));
  const InstanceRun smooth_life =
      minimise(false, t.options(), 3, bowl, vec({0}), vec({1}), vec({0.6}));
  EXPECT_EQ(smooth_est.x(1), smooth_life.x(1));
  EXPECT_EQ(smooth_est.evaluations, smooth_life.evaluations - 1);
}

TEST(EstimationOptimiser, SegmentFinderVisitsCoordinatesBySignedComponent) {
  // Direction (1, -3) from (0.9, 0.5) in the unit box: the estimation's
  // instance visits coordinate 1 first (its upper face gives the first end),
  // the solver's coordinate 2 (|-3| the largest).
  DirectionSetWorkspace work;
  work.size_for(2);
  Vec1<double> P(2), Q(2);
  std::int32_t flag = -1;
  const Vec1<double> lower = vec({0, 0}), upper = vec({1, 1}), d = vec({1, -3}), x = vec({0.9, 0.5});
  LINE_IN_BOUNDS(2, lower, upper, d, x, P, Q, flag, kEstimationOptimiser.search, work);
  EXPECT_NEAR(P(1), 1.0, 1e-12);
  EXPECT_NEAR(P(2), 0.2, 1e-12);
  LINE_IN_BOUNDS(2, lower, upper, d, x, P, Q, flag, kLifeCycleOptimiser.search, work);
  EXPECT_NEAR(P(1), 11.0 / 15, 1e-12);
  EXPECT_NEAR(P(2), 1.0, 1e-12);
}

}  // namespace
