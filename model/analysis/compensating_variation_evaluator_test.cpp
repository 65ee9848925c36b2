#include "analysis/compensating_variation_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "decisions/solution/slice_files.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"
#include "testing/test_job.h"

namespace fs = std::filesystem;

namespace {

using V = SolutionVector;

constexpr int kAges = 25;
constexpr int kSlices = 12;  // M = trunc(25 / 12) = 2; slice 12 holds periods 23 to 25
// Nodes at -45, -35, .., 55: the roots below lie between nodes, where the
// multilinear kernel is exact (within 0.0005 of a step of a node it leaves
// the far node out and the value jumps).
constexpr double kLower = -45.0, kUpper = 55.0;
constexpr int kNodes = 11;

double node(int j) { return kLower + 10.0 * (j - 1); }

// A job whose grid has one dimension, resources from -45 to 55 in 11 points
// at every period, the lower bound of resources at -45, and slice files in
// which the value at period p is p + 0.5 w unless a test gives another.
struct SliceFixture : TestJob {
  TempRoot root;
  std::function<double(int period, double w)> value = [](int p, double w) { return p + 0.5 * w; };

  explicit SliceFixture(double form = 0.0) {
    JobOptions& o = options();
    o.ModelOptions(6) = 20;
    o.ModelOptions(7) = 20 + kAges - 1;
    o.GridOptions(6) = kSlices;
    o.GridOptions(19) = form;
    o.SolverOptions(1) = 2;  // multilinear: exact on a linear value function
    job.settings.age_count = kAges;
    job.settings.grid_dimension_count = 1;
    job.settings.earliest_pension_age = 200;
    o.schedules.column11.resize(kAges);
    o.schedules.column11.fill(kLower);
    StateGrid& g = job.state_grid;
    g.grid_axes.resize(kAges, 3, 1);
    g.points_per_age.resize(kAges);
    for (int p = 1; p <= kAges; ++p) {
      g.grid_axes(p, 1, 1) = kNodes;
      g.grid_axes(p, 2, 1) = kLower;
      g.grid_axes(p, 3, 1) = kUpper;
      g.points_per_age(p) = kNodes;
    }
    job.run.grids_directory = root.path() / "grids";
    fs::create_directories(job.run.grids_directory);
  }

  // Writes every slice file: the value vector, then a decision vector that
  // the evaluator must ignore; `drop` values are left off the end of slice
  // `short_slice`.
  void write_slices(int short_slice = 0, int drop = 0) {
    for (int s = 1; s <= kSlices; ++s) {
      const SliceSpan span = slice_of_period(job, 2 * s - 1);
      GridSolution solution;
      std::vector<double> values;
      for (int p = span.first_period; p <= span.last_period; ++p)
        for (int j = 1; j <= kNodes; ++j) values.push_back(value(p, node(j)));
      const bool short_file = s == short_slice;
      if (short_file) values.resize(values.size() - static_cast<std::size_t>(drop));
      solution.vector(V::kValue).resize(static_cast<std::int64_t>(values.size()));
      for (std::size_t k = 0; k < values.size(); ++k) solution.vector(V::kValue).data()[k] = values[k];
      solution.exists[0] = true;
      if (!short_file) {
        solution.vector(V::kConsumption) = solution.vector(V::kValue);
        solution.exists[1] = true;
      }
      write_slice_file(slice_file_path(job.run.grids_directory, s, grid_file_form(options())),
                       grid_file_form(options()), solution, job.state_grid.grid_axes);
    }
  }

  // One evaluation of a unit with resources w0 at a period, the first of its
  // pass; returns cv.
  double evaluate(int period, double w0, double target, int n = 1) {
    std::vector<double> state(static_cast<std::size_t>(n), 0.0);
    state[0] = w0;
    double cv = std::numeric_limits<double>::quiet_NaN();
    int held = 0;
    CompensatingVariationCall call;
    call.first_call = 1;
    evaluate_compensating_variation(job, n, period, target, cv, call, held, state.data(), 7, work);
    return cv;
  }
  CompensatingVariationWork work;
};

// The compensating variation of a value linear in resources, V = p + 0.5 w:
// 52 x (root - w0) with root = 2 (target - p) inside the range, and the end
// of the range nearest the target outside it.
TEST(CompensatingVariationEvaluator, LinearValueGivesTheClosedForm) {
  struct Case {
    int period;
    double w0, target, root;
  };
  const Case cases[] = {
      {3, 12.0, 14.85, 23.7},    // root inside
      {3, 13.3, 9.65, 13.3},     // the own value is the target: f0 = 0
      {3, -20.0, 3.0, 0.0},      // a root at 0 ends with the tolerance's floor
      {3, 33.3, 7.77, 9.54},     // root below the own resources
      {3, 12.0, 40.0, kUpper},   // target above the value at U: U
      {3, 12.0, -30.0, kLower},  // target below the value at L: L
      {25, -20.0, 18.85, -12.3},  // the last slice's leftover period
  };
  for (const double form : {0.0, 1.0}) {
    SliceFixture f(form);
    f.write_slices();
    for (const Case& c : cases) {
      const double cv = f.evaluate(c.period, c.w0, c.target);
      EXPECT_NEAR(cv, 52.0 * (c.root - c.w0), 52.0 * 1e-6)
          << "form " << form << " w0 " << c.w0 << " target " << c.target;
    }
  }
}

// A value flat in resources around the own resources (as a floor of
// consumption makes it at low wealth), dipping below the flat stretch
// further on and rising after it: 1 up to 15, 0.5 at 25, then from 1 at 35
// up by 0.1 a unit. A unit whose own value is the target, exactly or to the
// round-off of rebuilding its state, needs no change of wealth, although the
// rest of the flat stretch and the crossing past the dip reach the target as
// well. The search alone loses the own resources: its sign test counts a
// zero as positive, so the bracket [w0, U] of f0 = 0 holds no sign change
// for it, and it settles on another zero (here the crossing past the dip;
// with the midpoint on the flat stretch, a point of the stretch away from
// w0); one unit in the last place of the target below 0 takes it past the
// dip as well.
TEST(CompensatingVariationEvaluator, TheOwnValueOnAFlatStretchNeedsNoChange) {
  const double one_up = std::nextafter(1.0, 2.0), one_down = std::nextafter(1.0, 0.0);
  struct Case {
    double w0, target;
    double low, high;  // the range of cv expected
  };
  const Case cases[] = {
      {0.0, 1.0, 0.0, 0.0},       // f0 = 0 and f0 x fU = 0: the bracket [w0, U]
      {0.0, one_up, 0.0, 0.0},    // f0 one unit in the last place below 0
      {0.0, one_down, 0.0, 0.0},  // and above: no sign change on the range
      {5.0, 1.0, 0.0, 0.0},       // on a node of the flat stretch
      {-45.0, 1.0, 0.0, 0.0},     // at the lower bound of resources: L = w0
      // A target beyond round-off is reached past the dip.
      {0.0, 1.0 + 1e-9, 52.0 * 34.9, 52.0 * 35.1},
  };
  for (const double form : {0.0, 1.0}) {
    SliceFixture f(form);
    f.value = [](int, double w) {
      return w <= 15.0 ? 1.0 : w == 25.0 ? 0.5 : 1.0 + 0.1 * (w - 35.0);
    };
    f.write_slices();
    for (const Case& c : cases) {
      const double cv = f.evaluate(6, c.w0, c.target);
      const double excess = c.target - 1.0;
      EXPECT_GE(cv, c.low) << "form " << form << " w0 " << c.w0 << " target - 1 " << excess;
      EXPECT_LE(cv, c.high) << "form " << form << " w0 " << c.w0 << " target - 1 " << excess;
    }
  }
}

// With no sign change on the range the point nearest the target is kept
// among the own resources (at the node 5), L and U; a tie keeps the earlier.
TEST(CompensatingVariationEvaluator, NoBracketTiesKeepTheEarlierPoint) {
  using Outcome = CompensatingVariationOutcome;
  struct Case {
    double at_L, at_w0, at_U;
    double expected;  // resources kept
    Outcome outcome;  // which bound the answer is cut off at
  };
  const Case cases[] = {
      {1.0, 1.0, 1.0, 5.0, Outcome::kCutAtOwnResources},  // three ties: w0
      {1.5, 1.0, 1.5, kLower, Outcome::kCutAtLowerBound},  // L nearer than w0, tied with U: L
      {1.0, 1.5, 1.5, 5.0, Outcome::kCutAtOwnResources},  // w0 nearer than L, tied with U: w0
      {1.0, 1.0, 1.5, kUpper, Outcome::kCutAtUpperBound},  // U nearest
  };
  for (const Case& c : cases) {
    SliceFixture f;
    f.value = [&c](int, double w) {
      return w == kLower ? c.at_L : w == 5.0 ? c.at_w0 : w == kUpper ? c.at_U : 0.0;
    };
    f.write_slices();
    EXPECT_DOUBLE_EQ(f.evaluate(4, 5.0, 2.0), 52.0 * (c.expected - 5.0)) << c.at_L << c.at_w0 << c.at_U;
    EXPECT_EQ(f.work.outcome, c.outcome) << c.at_L << c.at_w0 << c.at_U;
  }
  // A root found is no cut.
  SliceFixture f;
  f.value = [](int, double w) { return w; };
  f.write_slices();
  f.evaluate(4, 5.0, 6.0);
  EXPECT_EQ(f.work.outcome, Outcome::kRoot);
}

// Period sM + 1 is the first of slice s + 1; the file names carry the slice
// number without blanks; the last slice takes the leftover periods.
TEST(CompensatingVariationEvaluator, PeriodsReadTheirOwnSlice) {
  const struct {
    int period, slice, first, last;
  } spans[] = {{1, 1, 1, 2}, {2, 1, 1, 2}, {3, 2, 3, 4}, {13, 7, 13, 14},
               {22, 11, 21, 22}, {23, 12, 23, 25}, {25, 12, 23, 25}};
  SliceFixture f;
  for (const auto& c : spans) {
    const SliceSpan span = slice_of_period(f.job, c.period);
    EXPECT_EQ(span.slice, c.slice) << c.period;
    EXPECT_EQ(span.first_period, c.first) << c.period;
    EXPECT_EQ(span.last_period, c.last) << c.period;
  }

  f.write_slices();
  for (int s = 1; s <= kSlices; ++s)
    if (s != 7 && s != 12) fs::remove(f.job.run.grids_directory / (std::to_string(s) + ".dat"));
  // One pass over periods 13, 14 and 24: slice 7 is read once for both of
  // its periods, then slice 12.
  int held = 0;
  std::vector<double> state{0.0};
  double cv = 0.0;
  for (const int period : {13, 14, 24}) {
    held = 0;  // the caller clears the flag at every period
    state[0] = 0.0;
    CompensatingVariationCall call;
    call.first_call = period == 13;
    evaluate_compensating_variation(f.job, 1, period, period + 5.0, cv, call, held, state.data(), 1,
                                    f.work);
    EXPECT_NEAR(cv, 52.0 * 10.0, 1e-6) << period;
    EXPECT_EQ(held, period == 14 ? 0 : 1) << "period 14 keeps slice 7 without reading it";
    EXPECT_EQ(f.work.held_slice, period == 24 ? 12 : 7);
  }
  EXPECT_EQ(f.job.grid_solution.vector(V::kValue).size(), 3 * kNodes) << "slice 12: O values";
}

// A skip call evaluates nothing and only releases the slice held.
TEST(CompensatingVariationEvaluator, ASkipCallOnlyReleases) {
  SliceFixture f;
  f.write_slices();
  f.evaluate(5, 0.0, 5.0);
  ASSERT_TRUE(f.job.grid_solution.has(V::kValue));
  double cv = 123.0;
  std::vector<double> state{77.0};
  int held = 1;
  CompensatingVariationCall call;
  call.skip = 1;
  call.release = 1;
  evaluate_compensating_variation(f.job, 1, 5, 0.0, cv, call, held, state.data(), 1, f.work);
  EXPECT_EQ(cv, 123.0);
  EXPECT_EQ(state[0], 77.0);
  EXPECT_FALSE(f.job.grid_solution.has(V::kValue));
  EXPECT_EQ(f.work.held_slice, 0);
}

TEST(CompensatingVariationEvaluator, BadSlicesAndStatesStop) {
  const struct {
    double form;
    std::function<void(SliceFixture&)> make;
    int n;
    std::string first_line;
  } cases[] = {
      {0.0, [](SliceFixture& f) { f.write_slices(2, 1); }, 1, "Insufficient data in grid results 15"},
      {1.0, [](SliceFixture& f) { f.write_slices(2, 1); }, 1, "Insufficient data in grid results 15"},
      {0.0, [](SliceFixture&) {}, 1, "problem opening grids file (3)"},
      {1.0, [](SliceFixture&) {}, 1, "problem opening grids file (4)"},
      {0.0, [](SliceFixture& f) { f.write_slices(); }, 2,
       "problem in evaluation of x_exp for CV analysis"},
      {1.0,
       [](SliceFixture& f) {
         f.value = [](int p, double w) {
           return w == 5.0 ? std::numeric_limits<double>::quiet_NaN() : p + 0.5 * w;
         };
         f.write_slices();
       },
       // A slice value that is not a number never reaches the search: the
       // slice reader refuses it.
       1, "Error in reading grid results 15 - check code"},
  };
  for (const auto& c : cases) {
    SliceFixture f(c.form);
    c.make(f);
    const auto lines = fatal_lines([&] { f.evaluate(3, 5.0, 8.0, c.n); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first_line);
  }
}

}  // namespace
