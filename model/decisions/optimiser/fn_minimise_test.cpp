/*
 * Checks the driver that runs a configured chain of search routines over an objective, and the
 * objective function it evaluates. Most tests fill a DriverFixture with a routine count and ids,
 * wrap a fake evaluation in an Objective, run the search through minimise() and compare the
 * DriverRun it returns. The fakes count their calls, so the tests also pin how many evaluations a
 * search spends, not just where it ends. Options must be written before settings() is passed to
 * the driver. The later tests cover capped routine lists, fatal stops and runs spread over several
 * threads.
 */
#include "decisions/optimiser/fn_minimise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/parallel_for.h"
#include "decisions/optimiser/direction_set_search.h"
#include "decisions/optimiser/optimiser_test_support.h"
#include "decisions/optimiser/simplex_search.h"
#include "testing/fatal_lines.h"

namespace {

struct DriverFixture {
  OptionRecord SolverOptions{"SolverOptions", 10};
  OptionRecord EstimationOptions{"EstimationOptions", 196};
  CapturedConsole console;
  OptimiserSettings settings() { return {SolverOptions, EstimationOptions, console.console}; }
  // Routines of the decision objective: count, then the ids.
  void decision_routines(std::initializer_list<double> values) {
    // The count lands in element 2 and the ids follow from element 3, so {2, 2, 1, 0} means two
    // routines, 2 then 1, with a 0 in element 5 beyond the count. The record has 10 elements, so
    // at most nine values fit.
    int k = 2;
    for (double v : values) SolverOptions(k++) = v;
  }
};

// The NaN value and the status -1 are markers: if the driver left either unwritten, the
// comparisons in the tests would fail.
struct DriverRun {
  Vec1<double> lower, upper, x;
  double f = std::nan("");
  std::int32_t status = -1;
};

DriverRun minimise(DriverFixture& fixture, const Objective& objective, Vec1<double> lower,
                   Vec1<double> upper, Vec1<double> x, std::int32_t routine_override = 0) {
  DriverRun run{std::move(lower), std::move(upper), std::move(x)};
  // The size comes from run.x because the parameter x has already been moved from.
  FN_MINIMISE(static_cast<std::int32_t>(run.x.size()), run.lower, run.upper, run.x, run.f,
              routine_override, objective, fixture.settings(), run.status);
  return run;
}

// Rosenbrock as a decision problem: value = minus the function.
struct RosenbrockDecision {
  // The objective refers to this member, so the struct must outlive the search, and its call
  // counters can be read afterwards.
  FakeCandidateEvaluation evaluation{rosenbrock};
  Objective objective() { return {kObjectiveDecisionValue, CandidateDecisionRef(evaluation), {}}; }
};

TEST(OptimiserDriver, RosenbrockThroughEachRoutineWithinItsBudget) {
  struct Case {
    const char* name;
    double routine;
    // For two variables 200 n is 400, and the simplex case allows 3 evaluations on top.
    std::int64_t evaluation_budget;
  };
  // The simplex search stops at 200 n evaluations; the direction set is
  // bounded by its iterations, far below this in practice.
  for (const Case& c : {Case{"simplex", 2, 400 + 3}, Case{"direction set", 1, 2000}}) {
    SCOPED_TRACE(c.name);
    DriverFixture fixture;
    fixture.decision_routines({1, c.routine});
    RosenbrockDecision decision;
    const DriverRun run =
        minimise(fixture, decision.objective(), vec({-2, -2}), vec({2, 2}), vec({-1.2, 1.0}));
    EXPECT_NEAR(run.x(1), 1.0, 1e-3);
    EXPECT_NEAR(run.x(2), 1.0, 1e-3);
    // The decision value is minus the function and the objective is minus the value, so f must
    // come back with the function's own sign, taken at the returned point.
    EXPECT_DOUBLE_EQ(run.f, rosenbrock(run.x));
    EXPECT_EQ(run.status, 0);
    EXPECT_LE(decision.evaluation.value_calls, c.evaluation_budget);
    // Feasibility is asked once per candidate and no candidate is infeasible here, so both
    // counters must agree.
    EXPECT_EQ(decision.evaluation.status_calls, decision.evaluation.value_calls);
    EXPECT_TRUE(fixture.console.lines().empty());
  }
}

TEST(OptimiserDriver, RoutinesRunInOrderEachFromWhereThePreviousStopped) {
  // Ids 2, 1 (element 5 = 0 is never read): the simplex, then the direction
  // set from the simplex's point, as if called one after the other.
  DriverFixture fixture;
  fixture.decision_routines({2, 2, 1, 0});
  RosenbrockDecision decision;
  const DriverRun chained =
      minimise(fixture, decision.objective(), vec({-2, -2}), vec({2, 2}), vec({-1.2, 1.0}));

  RecordingObjective objective{rosenbrock};
  const SearchContext context{ObjectiveRef(objective), fixture.console.console};
  Vec1<double> lower = vec({-2, -2}), upper = vec({2, 2}), x = vec({-1.2, 1.0});
  double f = 0.0;
  std::int32_t status = -1;
  SimplexWorkspace simplex;
  // Bounds and point go on to the next call unreset, which is the hand-over expected of the
  // driver. The results are compared exactly because both paths should do the same arithmetic.
  SIMPLEX_SEARCH(2, lower, upper, x, f, context, status, simplex);
  DirectionSetWorkspace direction_set;
  POWELL(2, lower, upper, x, f, context, status, direction_set);
  EXPECT_EQ(chained.x(1), x(1));
  EXPECT_EQ(chained.x(2), x(2));
  EXPECT_EQ(chained.f, f);
  // Equal counts show that the driver adds no evaluation of its own around the routines.
  EXPECT_EQ(decision.evaluation.value_calls, objective.evaluations);
}

TEST(OptimiserDriver, OneVariableLineSearchNarrowsTheBoundsForTheNextRoutine) {
  DriverFixture fixture;
  fixture.decision_routines({2, 1, 2});
  FakeCandidateEvaluation evaluation{[](const Vec1<double>& x) { return (x(1) - 0.3) * (x(1) - 0.3); }};
  const Objective objective{kObjectiveDecisionValue, CandidateDecisionRef(evaluation), {}};
  // The function is 0.09 at 0, 0.36 at 0.9 and 0.49 at 1, so the start is no bracket and neither
  // are the points between 0.9 and 1. The first halving gives 0.45 with value 0.0225, below both 0
  // and 0.9.
  const DriverRun run = minimise(fixture, objective, vec({0.0}), vec({1.0}), vec({0.9}));
  EXPECT_NEAR(run.x(1), 0.3, 1e-4);
  // The bracketing halved from the start at 0.9 toward the lower end 0, so
  // C moved to 0.9: the caller's bounds now hold the bracket [0, 0.9], and
  // the simplex that followed searched inside it.
  EXPECT_EQ(run.lower(1), 0.0);
  // Exact equality holds because the bound is a copy of the start point, not a computed value.
  EXPECT_EQ(run.upper(1), 0.9);
}

TEST(OptimiserDriver, NoRoutineLeavesThePointAndStatusAndValuesTheStart) {
  // The minimum is the start point's objective whatever the caller's variable
  // held, so a caller that skips the search still gets its start decision's
  // value back.
  for (const double count : {0.0, -1.0, 0.4}) {
    // The count 0.4 covers a fraction that does not amount to one routine. Valid ids follow the
    // count, so a driver that ignored it would move the point.
    DriverFixture fixture;
    fixture.decision_routines({count, 2, 2});
    RosenbrockDecision decision;
    DriverRun run{vec({-2, -2}), vec({2, 2}), vec({-1.2, 1.0})};
    run.f = std::numeric_limits<double>::quiet_NaN();
    // A status of 7 differs from the 0 that a finished search reports, so an overwrite would show.
    run.status = 7;
    FN_MINIMISE(2, run.lower, run.upper, run.x, run.f, 0, decision.objective(), fixture.settings(),
                run.status);
    EXPECT_EQ(run.x(1), -1.2);
    EXPECT_EQ(run.x(2), 1.0);
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.f, rosenbrock(vec({-1.2, 1.0})));
    EXPECT_EQ(decision.evaluation.value_calls, 1);
  }
}

TEST(OptimiserDriver, InfeasibleCandidatesScoreOneWithoutAValuation) {
  FakeCandidateEvaluation evaluation{[](const Vec1<double>& x) { return x(1); },
                                     [](const Vec1<double>& x) { return x(1) > 0.5; }};
  const Objective objective{kObjectiveDecisionValue, CandidateDecisionRef(evaluation), {}};
  // A valuation at 0.7 would give 0.7, so the result 1.0 can come only from the infeasible branch.
  EXPECT_EQ(FN_OBJECTIVE(1, vec({0.7}), objective), 1.0);
  EXPECT_EQ(evaluation.value_calls, 0);
  EXPECT_EQ(FN_OBJECTIVE(1, vec({0.25}), objective), 0.25);  // minus the value -0.25
  EXPECT_EQ(evaluation.value_calls, 1);
}

TEST(OptimiserDriver, TestObjectivesAndTheirRoutineChoice) {
  const Objective sum_of_squares{kObjectiveSumOfSquares, {}, {}};
  EXPECT_DOUBLE_EQ(FN_OBJECTIVE(3, vec({1, -2, 0.5}), sum_of_squares), 100.0 * (1 + 4 + 0.25));
  const Objective rosen{kObjectiveRosenbrock, {}, {}};
  // With x = (-1.2, 1) the terms are 100 * 0.44^2 = 19.36 and 2.2^2 = 4.84, together 24.2.
  EXPECT_DOUBLE_EQ(FN_OBJECTIVE(2, vec({-1.2, 1.0}), rosen), 24.2);

  // Override 0: the routine is SolverOptions element 9; an override runs
  // whatever element 9 holds.
  DriverFixture fixture;
  fixture.SolverOptions(9) = 1;
  const DriverRun by_option = minimise(fixture, rosen, vec({-2, -2}), vec({2, 2}), vec({-1.2, 1}));
  // Element 9 stays at 7 for the sum of squares run below as well, which therefore passes an
  // override too.
  fixture.SolverOptions(9) = 7;
  const DriverRun by_override = minimise(fixture, rosen, vec({-2, -2}), vec({2, 2}), vec({-1.2, 1}), 2);
  EXPECT_NEAR(by_option.x(1), 1.0, 1e-3);
  EXPECT_NEAR(by_override.x(1), 1.0, 1e-3);
  EXPECT_NE(by_option.x(1), by_override.x(1));  // two different routines
  const DriverRun squares = minimise(fixture, sum_of_squares, vec({-1, -1, -1}), vec({1, 1, 1}),
                                     vec({0.5, -0.3, 0.2}), 2);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(squares.x(k), 0.0, 1e-4);
}

TEST(OptimiserDriver, EstimationRoutinesAreCappedAtThreeWithTwoLines) {
  DriverFixture fixture;
  // Element 7 is the count and the ids start at element 8. The count 5 is cut to 3, so ids 2, 2
  // and 1 run.
  fixture.EstimationOptions(7) = 5;
  fixture.EstimationOptions(8) = 2;
  fixture.EstimationOptions(9) = 2;
  fixture.EstimationOptions(10) = 1;
  fixture.EstimationOptions(11) = 9;  // never read
  RecordingObjective loss{rosenbrock};
  const Objective objective{kObjectiveEstimationLoss, {}, ObjectiveRef(loss)};
  const DriverRun run = minimise(fixture, objective, vec({-2, -2}), vec({2, 2}), vec({-1.2, 1.0}));
  EXPECT_EQ(fixture.console.lines(),
            (std::vector<std::string>{"maximum number of iterative search routines = 3",
                                      "this maximum imposed on parameter estimations"}));
  EXPECT_NEAR(run.x(1), 1.0, 1e-3);
  EXPECT_GT(loss.evaluations, 0);
}

TEST(OptimiserDriver, UnknownRoutinesAndObjectivesStopTheRun) {
  struct Case {
    const char* name;
    std::int32_t kind;
    std::vector<double> routines;  // SolverOptions elements 2, 3, ...
    std::string line;
  };
  const std::string routine_line =
      "optimisation routine not recognised - please contact TOVEK for support";
  const std::string objective_line =
      "function optimisation not recognised - please contact TOVEK for support";
  // The 0 in {2, 2, 0} lies within the count of two, so it is read as an id and rejected rather
  // than taken as the end of the list.
  const Case cases[] = {
      {"decision objective, routine 3", kObjectiveDecisionValue, {1, 3}, routine_line},
      {"decision objective, second routine 0", kObjectiveDecisionValue, {2, 2, 0}, routine_line},
      {"unknown objective kind", 5, {1, 2}, objective_line},
      {"estimation loss not supplied", kObjectiveEstimationLoss, {1, 2}, objective_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverFixture fixture;
    for (std::size_t i = 0; i < c.routines.size(); ++i)
      fixture.SolverOptions(static_cast<int>(i) + 2) = c.routines[i];
    // Element 9 and the estimation options hold a usable routine, so the one fault in a case is
    // the one its name gives.
    fixture.SolverOptions(9) = 2;
    fixture.EstimationOptions(7) = 1;
    fixture.EstimationOptions(8) = 2;
    RosenbrockDecision decision;
    Objective objective = decision.objective();
    // Changing just the kind leaves the loss reference empty, which produces the case of a loss
    // not supplied.
    objective.kind = c.kind;
    std::string prompt;
    const auto lines = fatal_lines(
        [&] { minimise(fixture, objective, vec({-2, -2}), vec({2, 2}), vec({-1.2, 1.0})); },
        &prompt);
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    EXPECT_EQ(prompt, "press enter to exit");
  }
}

TEST(OptimiserDriver, ParallelOptimisationsWithOneWorkspacePerThreadMatchTheSerialRun) {
  // Many independent minimisations, as the grid points of an age run them:
  // the results do not depend on the number of threads.
  constexpr int kProblems = 64;
  auto solve_all = [](int threads) {
    const int previous = max_threads();
    omp_set_num_threads(threads);
    // Dynamic scheduling lets a workspace serve different problems from run to run, so the
    // comparison also shows that nothing left in it by an earlier problem affects a result.
    std::vector<OptimiserWorkspace> workspaces(static_cast<std::size_t>(threads));
    std::vector<double> results(2 * kProblems);
    DriverFixture fixture;
    fixture.decision_routines({2, 2, 1});
    parallel_for(0, kProblems, Schedule::kDynamic, [&](int thread_id, std::int64_t problem) {
      // The minimum moves to x(1) = 1 + shift and x(2) = (1 + shift)^2. The last problem, 63, has
      // it at (1.63, 2.6569), which is why the upper bound of x(2) is 3.
      const double shift = 0.01 * static_cast<double>(problem);
      FakeCandidateEvaluation evaluation{[shift](const Vec1<double>& x) {
        const double a = x(2) - x(1) * x(1), b = 1.0 + shift - x(1);
        return 100.0 * a * a + b * b;
      }};
      const Objective objective{kObjectiveDecisionValue, CandidateDecisionRef(evaluation), {}};
      Vec1<double> lower = vec({-2, -2}), upper = vec({2, 3}), x = vec({-1.2, 1.0});
      double f = 0.0;
      std::int32_t status = 0;
      FN_MINIMISE(2, lower, upper, x, f, 0, objective, fixture.settings(), status,
                  workspaces[static_cast<std::size_t>(thread_id)]);
      // Each problem writes its own two slots, so the threads need no lock and the order of
      // completion does not matter.
      results[static_cast<std::size_t>(2 * problem)] = x(1);
      results[static_cast<std::size_t>(2 * problem + 1)] = f;
    });
    omp_set_num_threads(previous);
    return results;
  };
  const std::vector<double> serial = solve_all(1);
  const std::vector<double> parallel = solve_all(8);
  // The comparison is exact, without a tolerance. On failure the printed index i belongs to
  // problem i / 2, even for x(1) and odd for the value.
  for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_EQ(serial[i], parallel[i]) << i;
}

}  // namespace
