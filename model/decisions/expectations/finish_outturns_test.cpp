/*
 * Runs the finishing stage on small hand-built cells and checks what it keeps, how it rescales the
 * weights, which next-age values it points at and when it stops the run. The fixture gives the
 * out-turns distinct values, so a row that moved can be traced to its old place. A test builds a
 * cell, changes single entries if needed, then calls finish, or stop where a fatal message is
 * expected. The stage rewrites the tables in place, so a fixture serves one run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "decisions/expectations/expectation_test_support.h"
#include "decisions/expectations/outcome_stages.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A cell of X out-turns with the given weights in column (1, 1) (and further
// columns when asked), out-turn i leading to destination i and health pair
// (i, 10 + i), before the finishing stage.
struct FinishCase {
  ExpectationTestJob t;
  // The axes span 2 * 2 * 6 = 24 points, matching the 24 link rows: six destination blocks of four
  // points.
  std::vector<GridAxisRecord> next = axes_with_points({2, 2, 6});
  ValueFunctionLink link{Array2<double>{24, 3}};
  AgeExpectations ax;
  int point_work = 0, node_work = 0;

  FinishCase(const std::vector<double>& weights, int variants = 1, int sets = 1) {
    const int x = static_cast<int>(weights.size());
    // Below the age of 60 used for the Emax case, so a second probability set is left as given.
    ax.period.age = 40;
    ax.tables.outcome_probability.resize(x, variants, sets);
    ax.tables.outcome_next_state.resize(x, 3);
    ax.tables.outcome_value_a.resize(x);
    ax.tables.outcome_wage_factor.resize(x);
    ax.work.destination_cell.resize(x);
    ax.work.next_health_state.resize(x, 2);
    for (int i = 1; i <= x; ++i) {
      for (int k = 1; k <= sets; ++k)
        for (int j = 1; j <= variants; ++j) ax.tables.outcome_probability(i, j, k) = weights[i - 1];
      ax.tables.outcome_next_state(i, 3) = i - 1;
      // Far from the participation values 0 and 1. That channel is not switched on here, so the
      // sums count the rows whatever this holds.
      ax.tables.outcome_value_a(i) = 100 + i;
      ax.tables.outcome_wage_factor(i) = 200 + i;
      // Blocks start at rows 1, 5, 9 and so on; the sixth covers rows 21..24, the end of the link.
      ax.work.destination_cell(i) = 1 + 4 * (i - 1);
      ax.work.next_health_state(i, 1) = i;
      ax.work.next_health_state(i, 2) = 10 + i;
    }
    // The value tells both its row and its column: row 5 of column 2 holds 2005.
    for (std::int64_t r = 1; r <= link.point_count(); ++r)
      for (int m = 1; m <= 3; ++m) link.values(r, m) = r + 1000.0 * m;
    t.settings.nodes_per_outcome_working = 5;
  }
  // `built` is separate from the table size, so that a list shorter than the capacity can be
  // tried.
  void finish(int built) {
    const DiscExpInputs in{t.job, t.settings, t.derived, next, link, 4};
    DiscExpFrame f{in, ax, 0.0};
    f.n = built;
    finish_outcomes(f, point_work, node_work);
  }
  std::vector<std::string> stop(int built) {
    return fatal_lines([&] { finish(built); });
  }
};

const std::vector<std::string> kSums{
    "problem in evaluation of probabilities for expectation - discrete"};
const std::vector<std::string> kNegative{"problem in calculating probability weights"};

TEST(FinishOutturns, PruningKeepsTheOrderAndEverythingOfAnOutturn) {
  // Out-turns 2 and 5 fall below 1e-7 / 6.
  const double tiny = 1e-8;
  // The last weight makes up for the two tiny ones, so the column sums to 1 before pruning. The
  // threshold is about 1.67e-8, above the 1e-8 used.
  FinishCase c({0.5, tiny, 0.2, 0.1, tiny, 0.2 - 2 * tiny});
  c.finish(6);
  ASSERT_EQ(c.ax.outturns.kept_outcome_count, 4);
  const int former[] = {1, 3, 4, 6};
  double sum = 0.0;
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const int f = former[i - 1];
    EXPECT_EQ(c.ax.work.destination_cell(i), 1 + 4 * (f - 1));
    EXPECT_EQ(c.ax.work.next_health_state(i, 1), f);
    EXPECT_EQ(c.ax.work.next_health_state(i, 2), 10 + f);
    EXPECT_EQ(c.ax.tables.outcome_next_state(i, 3), f - 1);
    EXPECT_EQ(c.ax.tables.outcome_value_a(i), 100 + f);
    EXPECT_EQ(c.ax.tables.outcome_wage_factor(i), 200 + f);
    // The values are indexed by the position after pruning but must come from the old out-turn's
    // destination.
    EXPECT_EQ(c.ax.next_values(1, 1, i), c.link.values(1 + 4 * (f - 1), 1));
    sum += c.ax.tables.outcome_probability(i, 1, 1);
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_EQ(c.ax.outturns.evaluation_point_count, 4 * 5);
  EXPECT_EQ(c.point_work, 304);
  EXPECT_EQ(c.node_work, (3 + 8) * 20 + 1500);
}

TEST(FinishOutturns, ThresholdAndColumns) {
  {
    SCOPED_TRACE("a weight equal to the threshold stays, nothing changes");
    // Formed by the same division as in the stage, so the two are equal to the bit; the strict
    // comparison then keeps the out-turn, and with nothing dropped the scale is exactly 1.
    const double t = 1e-7 / 2;
    FinishCase c({1.0 - t, t});
    c.finish(2);
    EXPECT_EQ(c.ax.outturns.kept_outcome_count, 2);
    EXPECT_EQ(c.ax.tables.outcome_probability(2, 1, 1), t);
  }
  {
    SCOPED_TRACE("one column above the threshold keeps an out-turn of four variants");
    FinishCase c({0.6, 0.4 - 1e-9, 1e-9}, 4, 1);
    // The threshold is about 3.3e-8, so 1e-9 is negligible in the other three variants. Lowering
    // out-turn 2 to 0.3 keeps this column at 0.6 + 0.3 + 0.1 = 1.
    c.ax.tables.outcome_probability(3, 3, 1) = 0.1;
    c.ax.tables.outcome_probability(2, 3, 1) = 0.3;
    c.finish(3);
    EXPECT_EQ(c.ax.outturns.kept_outcome_count, 3);
  }
  {
    SCOPED_TRACE("eight columns, every one negligible: dropped");
    FinishCase c({0.6, 0.4 - 1e-9, 1e-9}, 4, 2);
    c.finish(3);
    EXPECT_EQ(c.ax.outturns.kept_outcome_count, 2);
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 4; ++j)
        EXPECT_NEAR(
            c.ax.tables.outcome_probability(1, j, k) + c.ax.tables.outcome_probability(2, j, k),
            1.0, 1e-15);
  }
  {
    SCOPED_TRACE("at Emax the second set is the first");
    FinishCase c({0.7, 0.3}, 1, 2);
    c.ax.period.age = 60;
    // With a labour channel active the second set is checked as well, so the 5.0 below would stop
    // the run if it were not overwritten.
    c.ax.channels.wage_offer.active_next = 1;
    c.ax.tables.outcome_probability(1, 1, 2) = 5.0;
    c.finish(2);
    EXPECT_EQ(c.ax.tables.outcome_probability(1, 1, 2), 0.7);
  }
}

TEST(FinishOutturns, DecisionPairsSumToTheirFactor) {
  // The pension take-up decision doubles every column. A pruned out-turn's
  // mass is spread so that the column still sums to 2.
  const double pruned = 2e-8;  // below 1e-7 / 4
  const struct {
    const char* name;
    bool take_up, discontinuity;
    std::vector<double> weights;
    bool passes;
  } cases[] = {
      {"pension take-up pair with a pruned out-turn",
       true,
       false,
       {1.0, 0.4, 0.6 - pruned, pruned},
       true},
      {"both pairs: total 4", true, true, {2.0, 0.8, 1.2 - pruned, pruned}, true},
      {"a pair the cell does not carry", false, false, {1.0, 0.4, 0.6 - pruned, pruned}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FinishCase f(c.weights);
    // Equal to the cell's age, the first age at which the take-up pair counts.
    f.ax.period.cohort_earliest_pension_age = 40;
    f.ax.channels.pension_take_up.active_next = c.take_up ? 1 : 0;
    f.ax.channels.wage_discontinuity.active_next = c.discontinuity ? 1 : 0;
    if (c.passes) {
      f.finish(4);
      EXPECT_EQ(f.ax.outturns.kept_outcome_count, 3);
    } else {
      // The weights sum to 2 while the expected total is 1, and rescaling for the pruned mass
      // cannot hide that.
      EXPECT_EQ(f.stop(4), kSums);
    }
  }
}

TEST(FinishOutturns, EachCheckStopsOnItsCase) {
  const struct {
    const char* name;
    std::vector<double> weights;
    int built;
    std::vector<std::string> lines;
  } cases[] = {
      {"fewer out-turns built than the age has",
       {0.5, 0.5},
       1,
       {"issue identifying expectation out-turns"}},
      {"every weight negligible", {1e-9, 1e-9}, 2, kSums},
      {"a NaN weight", {1.0, kNaN}, 2, kNegative},
      {"a column that does not sum to one", {0.5, 0.4}, 2, kSums},
      {"an infinite weight", {1.0, std::numeric_limits<double>::infinity()}, 2, kSums},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FinishCase f(c.weights);
    // Two negligible weights leave no rows and a sum of 0. NaN is not below the threshold, so it
    // is kept and fails the sign check; infinity passes that check and fails the sum.
    EXPECT_EQ(f.stop(c.built), c.lines);
  }
}

TEST(FinishOutturns, EightColumnsOverThreadsAsSerially) {
  // Enough kept out-turns for the rescaling to run over threads; the last
  // out-turn is pruned, so every kept weight is rescaled.
  const int x = (1 << 16) + 2;
  // The threshold is about 1.5e-12 here, so 1e-15 is pruned while the others, near 1.5e-5, stay.
  const double tiny = 1e-15, w = (1.0 - tiny) / (x - 1);
  std::vector<double> weights(x, w);
  weights.back() = tiny;
  FinishCase c(weights, 4, 2);
  // The last destination block ends at row 4x, far beyond the fixture's 24 rows.
  c.link.values.resize(4 * x, 1);
  c.finish(x);
  ASSERT_EQ(c.ax.outturns.kept_outcome_count, x - 1);
  // Repeats the stage's own arithmetic, scale first and then the product, so that exact equality
  // can be asked for.
  const double expected = w * (1.0 / (1.0 - tiny));
  // Mismatches are counted, which avoids more than half a million separate expectations.
  int differing = 0;
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i < x; ++i) differing += c.ax.tables.outcome_probability(i, j, k) != expected;
  EXPECT_EQ(differing, 0);
}

TEST(FinishOutturns, NegativeWeights) {
  {
    SCOPED_TRACE("kept by another variant: stops although every column sums to one");
    // Out-turn 2 is negligible in variants 1, 3 and 4, but the 0.3 set in variant 2 keeps it, and
    // its negative weights with it.
    FinishCase c({1.2, -0.2}, 4, 1);
    c.ax.tables.outcome_probability(1, 2, 1) = 0.7;
    c.ax.tables.outcome_probability(2, 2, 1) = 0.3;
    EXPECT_EQ(c.stop(2), kNegative);
  }
  {
    SCOPED_TRACE("negligible in every column: dropped, its mass taken back");
    // The dropped mass is -0.2, so the scale is 1 / 1.2 and the kept weight returns to 1.
    FinishCase c({1.2, -0.2});
    c.finish(2);
    EXPECT_EQ(c.ax.outturns.kept_outcome_count, 1);
    EXPECT_DOUBLE_EQ(c.ax.tables.outcome_probability(1, 1, 1), 1.0);
  }
}

TEST(FinishOutturns, NextValuesOfTheKeptOutturns) {
  FinishCase c({0.25, 0.25, 0.5});
  // Two out-turns may share a destination; both then view the same link rows.
  c.ax.work.destination_cell(3) = c.ax.work.destination_cell(1);
  c.t.options().ModelOptions(49) = 1;
  c.finish(3);
  ASSERT_EQ(c.ax.next_values.member_count(), 3);
  for (int m = 1; m <= 3; ++m)
    for (int r = 1; r <= 4; ++r) {
      // Out-turn 2 starts at row 5, hence 4 + r.
      EXPECT_EQ(c.ax.next_values(m, r, 2), c.link.values(4 + r, m));
      EXPECT_EQ(c.ax.next_values(m, r, 3), c.ax.next_values(m, r, 1));  // same destination
    }

  FinishCase beyond({0.5, 0.5});
  beyond.ax.work.destination_cell(2) = 22;  // rows 22..25 of 24
  const auto lines = beyond.stop(2);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "out-turn 2 of the cell leads to next-age points 22 to 25, outside the 24 points of "
            "the next age's value-function link");
}

}  // namespace
