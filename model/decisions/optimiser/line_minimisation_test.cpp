#include "decisions/optimiser/line_minimisation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/optimiser/optimiser_test_support.h"

namespace {

using Function1 = double (*)(double);

struct LineRun {
  Vec1<double> P, Q, X;
  double f = std::nan("");
  std::int32_t status = -1;
  std::int64_t evaluations = 0;
};

// BRENT on the segment [p, q] of one variable from x.
LineRun run_brent(std::function<double(double)> g, double p, double q, double x,
                  SearchVariant variant = {}) {
  RecordingObjective objective{[g](const Vec1<double>& v) { return g(v(1)); }};
  CapturedConsole console;
  LineWorkspace work;
  const SearchContext context{ObjectiveRef(objective), console.console, variant};
  LineRun run{vec({p}), vec({q}), vec({x})};
  BRENT(1, run.P, run.Q, run.X, run.f, context, run.status, work);
  run.evaluations = objective.evaluations;
  return run;
}

double well(double t) { return 0.5 + 0.5 * t - 0.9 * std::exp(-std::pow((t - 0.77) / 0.02, 2)); }

// The bracketing cases, each followed by what BRENT makes of it.
TEST(LineMinimisation, BracketCases) {
  struct Case {
    const char* name;
    std::function<double(double)> g;
    double start;
    double expected_x;    // NaN: not checked
    double expected_p, expected_q;  // the bracket ends left in P and Q
    std::int64_t evaluations;       // 0: not checked
  };
  const auto parabola = [](double c) { return [c](double t) { return (t - c) * (t - c); }; };
  const auto rising = [](double t) { return t; };
  const double nan = std::nan("");
  const Case cases[] = {
      // B below both ends: a bracket at once.
      {"inner point brackets", parabola(0.3), 0.5, 0.3, 0.0, 1.0, 0},
      // The two points between B and C: the second one lies in the narrow
      // well and below the lower end A = 0; A becomes B.
      {"point between B and C", well, 0.3, nan, 0.3, 1.0, 0},
      // Halving toward the lower end, C following B: (1, 0.8, 0.6) brackets.
      {"halving toward the lower end", parabola(0.8), 0.2, 0.8, 0.6, 1.0, 0},
      // B within 5% of A: one try at 0.99 A + 0.01 C, no bracket; the lower
      // end is the result. Evaluations: start, three, two thirds, one.
      {"near the lower end", rising, 0.02, 0.0, 0.0, 1.0, 7},
      // Ratio exactly 0.05: no further try.
      {"ratio exactly 0.05", rising, 0.05, 0.0, 0.0, 1.0, 6},
      // Values that agree on the segment: no iteration; the entry P is the
      // result (the start ties and the search result wins).
      {"flat segment", [](double) { return 2.0; }, 0.4, 0.0, 0.0, 1.0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineRun run = run_brent(c.g, 0.0, 1.0, c.start);
    EXPECT_EQ(run.status, 0);
    if (!std::isnan(c.expected_x)) {
      EXPECT_NEAR(run.X(1), c.expected_x, 1e-4);
    }
    EXPECT_NEAR(run.P(1), c.expected_p, 1e-12);
    EXPECT_NEAR(run.Q(1), c.expected_q, 1e-12);
    EXPECT_DOUBLE_EQ(run.f, c.g(run.X(1)));
    if (c.evaluations > 0) {
      EXPECT_EQ(run.evaluations, c.evaluations);
    }
  }
  // The well: the search ends at its bottom, left of 0.77 by the slope.
  const LineRun in_well = run_brent(well, 0.0, 1.0, 0.3);
  EXPECT_GT(in_well.X(1), 0.76);
  EXPECT_LT(in_well.X(1), 0.77);
  EXPECT_LT(in_well.f, 0.01);
}

TEST(LineMinimisation, EndsComeOutInOrderAndAStartOnAnEndIsMovedIn) {
  // Reversed ends.
  const LineRun reversed = run_brent([](double t) { return (t - 0.3) * (t - 0.3); }, 1.0, 0.0, 0.5);
  EXPECT_LE(reversed.P(1), reversed.Q(1));
  EXPECT_NEAR(reversed.X(1), 0.3, 1e-4);
  // A start on P: searched from 0.95 P + 0.05 Q.
  const LineRun on_end = run_brent([](double t) { return (t - 0.3) * (t - 0.3); }, 0.0, 1.0, 0.0);
  EXPECT_NEAR(on_end.X(1), 0.3, 1e-4);
}

TEST(LineMinimisation, TheResultIsNeverWorseThanTheUnmovedStart) {
  // A start within 1e-10 of P is searched from 0.95 P + 0.05 Q, but compared
  // as it came: here it is the lowest point of all and is returned.
  const double start = 5e-11;
  auto g = [start](double t) { return t == start ? -1.0 : std::abs(t - 0.5); };
  const LineRun run = run_brent(g, 0.0, 1.0, start);
  EXPECT_EQ(run.X(1), start);
  EXPECT_EQ(run.f, -1.0);
  // On a tie the search result wins: the start on Q is also the lower end.
  auto h = [](double t) { return t >= 1.0 ? -1.0 : 1.0 - t; };
  const LineRun tie = run_brent(h, 0.0, 1.0, 1.0);
  EXPECT_EQ(tie.X(1), 1.0);
  EXPECT_EQ(tie.f, -1.0);
  EXPECT_EQ(tie.P(1), 0.95);  // the bracketing narrowed the segment to [0.95, 1]
  EXPECT_EQ(tie.Q(1), 1.0);
  // The estimation's variant values no start point: one evaluation less.
  const LineRun keeps = run_brent([](double t) { return (t - 0.3) * (t - 0.3); }, 0.0, 1.0, 0.5);
  const LineRun skips = run_brent([](double t) { return (t - 0.3) * (t - 0.3); }, 0.0, 1.0, 0.5,
                                  SearchVariant{false, true});
  EXPECT_EQ(skips.evaluations, keeps.evaluations - 1);
  EXPECT_EQ(skips.X(1), keeps.X(1));
}

TEST(LineMinimisation, SegmentInSeveralCoordinatesIsMeasuredAlongTheWidest) {
  RecordingObjective objective{[](const Vec1<double>& x) {
    return (x(1) - 0.5) * (x(1) - 0.5) + (x(2) - 2.0) * (x(2) - 2.0);
  }, true};
  CapturedConsole console;
  LineWorkspace work;
  const SearchContext context{ObjectiveRef(objective), console.console};
  // From (0, 0) to (1, 4): widest in coordinate 2; the minimum along the
  // segment (t, 4t) is at t = 8.5 / 17 = 0.5.
  Vec1<double> P = vec({0, 0}), Q = vec({1, 4}), X = vec({0.2, 0.8});
  double f = 0.0;
  std::int32_t status = -1;
  BRENT(2, P, Q, X, f, context, status, work);
  EXPECT_NEAR(X(1), 0.5, 1e-4);
  EXPECT_NEAR(X(2), 4.0 * X(1), 1e-12);
  for (const auto& p : objective.points) EXPECT_NEAR(p[1], 4.0 * p[0], 1e-12);
}

TEST(LineMinimisation, EqualTrialValuesScanTheSegmentForALowerPoint) {
  // A plateau at 0 with a V-shaped dip around 0.635 that the golden steps
  // miss: the first trial ties with the start, the forward scan finds the dip.
  auto g = [](double t) {
    if (t <= 0.2 || t >= 0.8) return 1.0;
    return std::min(0.0, -1.0 + 30.0 * std::abs(t - 0.635));
  };
  const LineRun run = run_brent(g, 0.0, 1.0, 0.5);
  EXPECT_NEAR(run.X(1), 0.635, 1e-3);
  EXPECT_LT(run.f, -0.97);
}

// A trial that ties with the best point where no scan finds anything lower
// counts as not lower: the bracket shrinks past it and the search ends on
// the plateau instead of repeating the same trial until the iteration limit.
TEST(LineMinimisation, APlateauWithoutALowerPointEndsOnThePlateau) {
  auto g = [](double t) { return t > 0.2 && t < 0.8 ? 0.0 : 1.0; };
  const LineRun run = run_brent(g, 0.0, 1.0, 0.5);
  EXPECT_EQ(run.f, 0.0);
  EXPECT_GT(run.X(1), 0.2);
  EXPECT_LT(run.X(1), 0.8);
  EXPECT_EQ(run.status, 0);
  EXPECT_LE(run.P(1), run.X(1));
  EXPECT_GE(run.Q(1), run.X(1));
}

}  // namespace
