#include "decisions/optimiser/simplex_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/optimiser/optimiser_test_support.h"

namespace {

struct SimplexRun {
  Vec1<double> x;
  double f = std::nan("");
  std::int32_t status = -1;
  std::int64_t evaluations = 0;
};

SimplexRun run_simplex(RecordingObjective& objective, Vec1<double> start, const Vec1<double>& lower,
                       const Vec1<double>& upper) {
  CapturedConsole console;
  SimplexWorkspace work;
  const SearchContext context{ObjectiveRef(objective), console.console};
  SimplexRun run;
  run.x = start;
  SIMPLEX_SEARCH(static_cast<std::int32_t>(start.size()), lower, upper, run.x, run.f, context,
                 run.status, work);
  run.evaluations = objective.evaluations;
  return run;
}

TEST(SimplexSearch, RosenbrockFromTheClassicalStartConvergesWithinTheBudget) {
  RecordingObjective objective{rosenbrock};
  const SimplexRun run = run_simplex(objective, vec({-1.2, 1.0}), vec({-2, -2}), vec({2, 2}));
  EXPECT_EQ(run.status, kSimplexConverged);
  EXPECT_NEAR(run.x(1), 1.0, 1e-3);
  EXPECT_NEAR(run.x(2), 1.0, 1e-3);
  EXPECT_DOUBLE_EQ(run.f, rosenbrock(run.x));
  EXPECT_LT(run.evaluations, 200 * 2);
}

TEST(SimplexSearch, AnObjectiveThatKeepsImprovingEndsOnTheEvaluationBudget) {
  // Downhill without end in a box far larger than the steps reach.
  for (const std::int32_t n : {1, 2, 3}) {
    RecordingObjective objective{[n](const Vec1<double>& x) {
      double sum = 0.0;
      for (std::int32_t k = 1; k <= n; ++k) sum -= x(k);
      return sum;
    }};
    Vec1<double> start(n), lower(n), upper(n);
    start.fill(1.0);
    lower.fill(-1e300);
    upper.fill(1e300);
    const SimplexRun run = run_simplex(objective, start, lower, upper);
    SCOPED_TRACE(n);
    EXPECT_EQ(run.status, kSimplexEvaluationBudget);
    EXPECT_GE(run.evaluations, 200 * n);
    EXPECT_LE(run.evaluations, 200 * n + n + 1);  // a last shrink may overshoot
    EXPECT_LT(run.f, -1e3);
  }
}

TEST(SimplexSearch, EqualStartingValuesStopBeforeTheFirstStepAtTheStartPoint) {
  // Every candidate infeasible: all values 1.0.
  RecordingObjective objective{[](const Vec1<double>&) { return 1.0; }};
  const SimplexRun run = run_simplex(objective, vec({0.3, 0.7, 0.2}), vec({0, 0, 0}), vec({1, 1, 1}));
  EXPECT_EQ(run.status, kSimplexConverged);
  EXPECT_EQ(run.evaluations, 4);
  EXPECT_EQ(run.x(1), 0.3);
  EXPECT_EQ(run.x(2), 0.7);
  EXPECT_EQ(run.x(3), 0.2);
  EXPECT_EQ(run.f, 1.0);
}

TEST(SimplexSearch, InitialVerticesStepFivePerCentOrFromZeroAndAreClippedInTheirCoordinate) {
  RecordingObjective objective{[](const Vec1<double>&) { return 0.0; }, true};
  // Coordinate 1 is 0, coordinate 2 sits on its upper bound, coordinate 3 is
  // outside its box (kept in vertex 1, not clipped), coordinate 4 is 0 with an
  // upper bound below the zero step.
  run_simplex(objective, vec({0.0, 2.0, 5.0, 0.0}), vec({-1, 0, 0, -1}), vec({1, 2, 3, 0.0001}));
  ASSERT_EQ(objective.points.size(), 5u);
  const std::vector<std::vector<double>> expected = {{0.0, 2.0, 5.0, 0.0},
                                                     {0.00025, 2.0, 5.0, 0.0},
                                                     {0.0, 2.0, 5.0, 0.0},
                                                     {0.0, 2.0, 3.0, 0.0},
                                                     {0.0, 2.0, 5.0, 0.0001}};
  for (std::size_t j = 0; j < expected.size(); ++j) EXPECT_EQ(objective.points[j], expected[j]) << j;
}

TEST(SimplexSearch, OneVariableFindsTheMinimumOfAParabola) {
  RecordingObjective objective{[](const Vec1<double>& x) { return (x(1) - 0.3) * (x(1) - 0.3); }};
  const SimplexRun run = run_simplex(objective, vec({0.9}), vec({0}), vec({1}));
  EXPECT_EQ(run.status, kSimplexConverged);
  EXPECT_NEAR(run.x(1), 0.3, 1e-4);
}

TEST(SimplexSearch, TrialPointsStayInTheBox) {
  // The minimum lies outside the box: the search ends on its face.
  RecordingObjective objective{[](const Vec1<double>& x) {
    return (x(1) - 3.0) * (x(1) - 3.0) + (x(2) + 0.5) * (x(2) + 0.5);
  }, true};
  const SimplexRun run = run_simplex(objective, vec({0.5, 0.5}), vec({0, 0}), vec({1, 1}));
  for (const auto& p : objective.points) {
    EXPECT_GE(p[0], 0.0);
    EXPECT_LE(p[0], 1.0);
    EXPECT_GE(p[1], 0.0);
    EXPECT_LE(p[1], 1.0);
  }
  EXPECT_NEAR(run.x(1), 1.0, 1e-6);
  EXPECT_NEAR(run.x(2), 0.0, 1e-6);
}

}  // namespace

namespace {

// One variable from 1 (value 0) with the second vertex 1.05 (value 1): the
// first reflection is 0.95, its expansion 0.9, its outside contraction 0.975.
double tie_objective(double t, double at_reflection, double at_expansion) {
  auto near = [t](double u) { return std::abs(t - u) < 1e-12; };
  if (near(1.0)) return 0.0;
  if (near(1.05)) return 1.0;
  if (near(0.95)) return at_reflection;
  if (near(0.9)) return at_expansion;
  return 2.0;
}

TEST(SimplexSearch, TiesBetweenTrialValues) {
  struct Case {
    const char* name;
    double at_reflection, at_expansion;
    double fourth_point, fifth_point;  // NaN: not checked
  };
  const double nan = std::nan("");
  const Case cases[] = {
      // Equal to the best value: no expansion, an outside contraction instead.
      {"reflection ties the best", 0.0, -5.0, 0.975, nan},
      // Expansion equal to the reflection: the reflection replaces the worst
      // vertex, so the next reflection is 2 x 0.95 - 1 = 0.9, not 2 x 0.9 - 1.
      {"expansion ties the reflection", -1.0, -1.0, 0.9, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObjective objective(
        [&c](const Vec1<double>& x) { return tie_objective(x(1), c.at_reflection, c.at_expansion); },
        true);
    run_simplex(objective, vec({1.0}), vec({-10}), vec({10}));
    ASSERT_GE(objective.points.size(), 5u);
    EXPECT_NEAR(objective.points[3][0], c.fourth_point, 1e-12);
    if (!std::isnan(c.fifth_point)) {
      EXPECT_NEAR(objective.points[4][0], c.fifth_point, 1e-12);
    }
  }
}

}  // namespace
