#include "decisions/optimiser/direction_set_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/optimiser/optimiser_test_support.h"
#include "testing/fatal_lines.h"

namespace {

struct PowellRun {
  Vec1<double> x;
  double f = std::nan("");
  std::int32_t status = -1;
  std::int64_t evaluations = 0;
  std::vector<std::string> console;
};

PowellRun run_powell(RecordingObjective& objective, Vec1<double> start, const Vec1<double>& lower,
                     const Vec1<double>& upper) {
  CapturedConsole console;
  DirectionSetWorkspace work;
  const SearchContext context{ObjectiveRef(objective), console.console};
  PowellRun run;
  run.x = start;
  POWELL(static_cast<std::int32_t>(start.size()), lower, upper, run.x, run.f, context, run.status,
         work);
  run.evaluations = objective.evaluations;
  run.console = console.lines();
  return run;
}

TEST(DirectionSetSearch, RosenbrockFromTheClassicalStartReachesTheMinimum) {
  RecordingObjective objective{rosenbrock};
  const Vec1<double> lower = vec({-2, -2}), upper = vec({2, 2});
  const PowellRun run = run_powell(objective, vec({-1.2, 1.0}), lower, upper);
  EXPECT_NEAR(run.x(1), 1.0, 1e-3);
  EXPECT_NEAR(run.x(2), 1.0, 1e-3);
  EXPECT_DOUBLE_EQ(run.f, rosenbrock(run.x));
  EXPECT_EQ(run.status, 0);  // set by its line minimisations
  EXPECT_TRUE(run.console.empty()) << "converged within its 200 iterations";
}

TEST(DirectionSetSearch, TheBoxHoldsAndTheCallersBoxIsUntouched) {
  RecordingObjective objective{[](const Vec1<double>& x) {
    return (x(1) - 3.0) * (x(1) - 3.0) + (x(2) - 0.25) * (x(2) - 0.25) + (x(3) + 1.0) * (x(3) + 1.0);
  }, true};
  const Vec1<double> lower = vec({0, 0, 0}), upper = vec({1, 1, 1});
  const PowellRun run = run_powell(objective, vec({0.5, 0.5, 0.5}), lower, upper);
  for (const auto& p : objective.points)
    for (double v : p) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
  EXPECT_NEAR(run.x(1), 1.0, 1e-6);
  EXPECT_NEAR(run.x(2), 0.25, 1e-4);
  EXPECT_NEAR(run.x(3), 0.0, 1e-6);
  EXPECT_EQ(lower(1), 0.0);
  EXPECT_EQ(upper(3), 1.0);
}

TEST(DirectionSetSearch, AnObjectiveThatNeverConvergesWarnsOnceAfterTwoHundredIterations) {
  // Every evaluation is lower than the one before, so no iteration meets the
  // convergence test.
  RecordingObjective objective;
  objective.function = [&objective](const Vec1<double>&) {
    return -static_cast<double>(objective.evaluations);
  };
  const PowellRun run = run_powell(objective, vec({0.5, 0.5}), vec({0, 0}), vec({1, 1}));
  EXPECT_EQ(run.console, std::vector<std::string>{
                             "Failure to converge in surface solution routine without gradients"});
  EXPECT_LT(run.f, -400.0);  // returns normally with the point reached
}

TEST(DirectionSetSearch, AStartOutsideTheBoxStopsAtTheAdjustmentFactor) {
  // x(1) = 2 lies beyond its upper face 1 and, valued best there, stays; a
  // small drift between evaluations keeps the iteration from converging, so
  // the extrapolation from a point outside the box is reached.
  RecordingObjective objective;
  objective.function = [&objective](const Vec1<double>& x) {
    return -10.0 * x(1) - 1e-5 * static_cast<double>(objective.evaluations);
  };
  std::string prompt;
  const auto lines = fatal_lines(
      [&] { run_powell(objective, vec({2.0, 0.5}), vec({0, 0}), vec({1, 1})); }, &prompt);
  EXPECT_EQ(lines, std::vector<std::string>{"problem in calculating adjustment factor"});
  EXPECT_EQ(prompt, "press enter to exit");
}

struct SegmentCase {
  const char* name;
  Vec1<double> x, d;
  bool by_magnitude;
  std::vector<double> P, Q;
  std::int32_t flag;
};

TEST(DirectionSetSearch, SegmentWhereTheLineMeetsTheBox) {
  const Vec1<double> lower = vec({0, 0}), upper = vec({1, 1});
  const SegmentCase cases[] = {
      // Coordinate 2 (|d| = 3) first: its upper face gives P', then coordinate
      // 1's upper face Q'.
      {"largest |d| first", vec({0.9, 0.5}), vec({1, -3}), true, {11.0 / 15, 1.0}, {1.0, 0.2}, 0},
      // Signed order: coordinate 1 (d = 1) before coordinate 2 (d = -3).
      {"signed order", vec({0.9, 0.5}), vec({1, -3}), false, {1.0, 0.2}, {11.0 / 15, 1.0}, 0},
      // Equal magnitudes: the higher index first.
      {"equal magnitudes", vec({0.5, 0.5}), vec({1, 1}), true, {0.0, 0.0}, {1.0, 1.0}, 0},
      // A start on a face is itself an end.
      {"start on a face", vec({0.0, 0.5}), vec({1, 0}), true, {0.0, 0.5}, {1.0, 0.5}, 0},
      // Through a corner only: both ends are the corner, a degenerate segment.
      {"corner", vec({1.0, 0.0}), vec({1, 1}), true, {1.0, 0.0}, {1.0, 0.0}, 1},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    DirectionSetWorkspace work;
    work.size_for(2);
    Vec1<double> P(2), Q(2);
    std::int32_t flag = -1;
    LINE_IN_BOUNDS(2, lower, upper, c.d, c.x, P, Q, flag, SearchVariant{true, c.by_magnitude},
                   work);
    EXPECT_EQ(flag, c.flag);
    for (int k = 1; k <= 2; ++k) {
      EXPECT_NEAR(P(k), c.P[k - 1], 1e-12) << k;
      EXPECT_NEAR(Q(k), c.Q[k - 1], 1e-12) << k;
    }
  }
}

TEST(DirectionSetSearch, EndsWithinTheSnapDistanceOfAFaceLandOnIt) {
  const Vec1<double> lower = vec({0, 0}), upper = vec({1, 1});
  DirectionSetWorkspace work;
  work.size_for(2);
  Vec1<double> P(2), Q(2);
  std::int32_t flag = -1;
  // Along (1, 1) from (0.5, 0.5 + 5e-11): at the faces of coordinate 2 the
  // other coordinate misses its face by 5e-11 and is set onto it.
  LINE_IN_BOUNDS(2, lower, upper, vec({1, 1}), vec({0.5, 0.5 + 5e-11}), P, Q, flag, {}, work);
  EXPECT_EQ(P(1), 0.0);
  EXPECT_EQ(P(2), 0.0);
  EXPECT_EQ(Q(1), 1.0);
  EXPECT_EQ(Q(2), 1.0);
}

}  // namespace
