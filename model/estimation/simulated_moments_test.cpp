/*
 * Checks the moment layout and the simulated moments, their deviations and their covariance on
 * small populations typed in by hand, so that the expected numbers can be worked out on paper. A
 * test switches estimation blocks on through set_blocks, which writes the options and then sizes
 * the targets; it gives the population with set_rows and calls EVAL_EST1. Tests of bad input run
 * the failing call inside fatal_lines and compare the first of the two lines it returns. Where a
 * test sets no targets, the deviations it expects are the simulated moments themselves.
 */
#include "estimation/simulated_moments.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "estimation/estimation_testing.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

// A block's switch and up to four of its settings (element 0 ends them).
struct Block {
  int switch_element;
  // The empty braces zero the pairs a test leaves out, and set_blocks skips a pair whose element
  // is 0.
  std::pair<int, double> settings[4]{};
};

// Switches blocks on with their settings.
void set_blocks(EstimationTestJob& t, const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    t.eo()(b.switch_element) = 1.0;
    for (const auto& [element, value] : b.settings)
      if (element > 0) t.eo()(element) = value;
  }
  // The moment count follows from the switches and settings, so this comes after all of them are
  // written, and a test fills its targets only afterwards.
  t.size_targets();
}

TEST(MomentLayout, BlocksInOrderGroupByGroupThenAge) {
  EstimationTestJob t;
  set_blocks(t, {{161, {{162, 1}, {163, 30}, {164, 32}}},
                 {165, {{166, 0}, {167, 40}, {168, 41}}},
                 {169, {{170, 1}, {171, 1}, {172, 50}, {173, 50}}},
                 {174, {{175, 3}, {176, 60}, {177, 61}}}});
  const MomentLayout layout = moment_layout(t.eo());
  // Consumption split by group has 2 groups of 3 ages, pensions 2 ages, employment split both ways
  // 4 groups at one age, and wealth 3 groups of 2 ages: 18 in all.
  EXPECT_EQ(layout.moment_count, 3 * 2 + 2 + 4 + 2 * 3);
  EXPECT_EQ(t.job.settings.moment_count, layout.moment_count);
  EXPECT_EQ(t.job.estimation_targets.data_moment_covariance.extent(1), 18);
  const auto& [c, pp, e, w] = layout.blocks;
  EXPECT_EQ(c.moment(1, 30), 1);
  EXPECT_EQ(c.moment(2, 30), 4);  // couples after the three ages of singles
  // Pensions follow the 6 consumption moments, so age 41, the second age, is 6 + 2 = 8.
  EXPECT_EQ(pp.moment(1, 41), 8);
  EXPECT_EQ(e.moment(4, 50), 12);
  EXPECT_EQ(w.moment(1, 61), 14);
  // The wealth block starts after moment 12; two groups of 2 ages come before group 3, whose
  // second age is 12 + 4 + 2 = 18.
  EXPECT_EQ(w.moment(3, 61), 18);
}

TEST(MomentLayout, BadBlockSettingsStopNamingTheElement) {
  struct Case {
    const char* name;
    Block block;
    std::string first_line;
  };
  const Case cases[] = {
      {"split of 1.6", {161, {{162, 1.6}, {163, 30}, {164, 31}}},
       "EstimationOptions element 162 of the job workbook holds 1.6"},
      {"highest age below the lowest", {165, {{167, 40}, {168, 39}}},
       "EstimationOptions element 168 of the job workbook holds 39"},
      {"no wealth group", {174, {{175, 0}, {176, 40}, {177, 40}}},
       "EstimationOptions element 175 of the job workbook holds 0"},
      {"fractional age", {169, {{172, 40.5}, {173, 41}}},
       "EstimationOptions element 172 of the job workbook holds 40.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EstimationTestJob t;
    // The stop is expected while the blocks are being set, before there is a population or an
    // evaluation.
    const auto lines = fatal_lines([&] { set_blocks(t, {c.block}); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.first_line);
  }
}

TEST(SimulatedMoments, EdgeCasesOfTheMoments) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::vector<MomentRow> rows;
    std::vector<double> targets, moments;
  };
  // A row reads age, adults, consumption, pension contribution, employment of the first and second
  // adult, wealth. In the first case ages 30.4 and 29.6 both count as 30, giving (2 + 4) / 2 = 3.
  // In the couples case employment 2 and 0.5 gives part-time (0 + 0.5) / 2 = 0.25 and full-time (1
  // + 0) / 2 = 0.5. With both splits on, the order is part-time then full-time for singles, then
  // the same for couples.
  const Case cases[] = {
      {"an age without rows keeps 0: its deviation is minus the target",
       {{161, {{163, 30}, {164, 31}}}},
       {{30.4, 1, std::exp(2.0), 0, 0, 0, 0}, {29.6, 1, std::exp(4.0), 0, 0, 0, 0}},
       {1.5, 0.25},
       {3.0, 0.0}},
      {"a single with employment 1.5 adds 0.5 to both hours moments",
       {{169, {{170, 1}, {171, 1}, {172, 40}, {173, 40}}}},
       {{40, 1, 1, 0, 1.5, 0, 0}},
       {0, 0, 0, 0},
       {0.5, 0.5, 0, 0}},
      {"couples: two adults each in the count",
       {{169, {{170, 1}, {171, 1}, {172, 40}, {173, 40}}}},
       {{40, 2, 1, 0, 2.0, 0.5, 0}},
       {0, 0, 0, 0},
       {0, 0, 0.25, 0.5}},
      {"a contribution of exactly 0.01 is none",
       {{165, {{167, 40}, {168, 40}}}},
       {{40, 1, 1, 0.01, 0, 0, 0}, {40, 1, 1, 0.011, 0, 0, 0}},
       {0},
       {0.5}},
      {"employment without a split counts every adult",
       {{169, {{172, 40}, {173, 40}}}},
       {{40, 2, 1, 0, 2, 0.5, 0}, {40, 1, 1, 0, 0, 0, 0}},
       {0},
       {1.5 / 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EstimationTestJob t;
    set_blocks(t, c.blocks);
    t.set_rows(c.rows);
    ASSERT_EQ(t.job.settings.moment_count, static_cast<int>(c.targets.size()));
    for (std::size_t k = 0; k < c.targets.size(); ++k)
      t.job.estimation_targets.target_moments(static_cast<std::int64_t>(k + 1)) = c.targets[k];
    Vec1<double> d;
    double sample_rows = -1;
    EVAL_EST1(t.job, d, 1, sample_rows);
    for (std::size_t k = 0; k < c.moments.size(); ++k)
      EXPECT_DOUBLE_EQ(d(static_cast<std::int64_t>(k + 1)), c.moments[k] - c.targets[k]) << k + 1;
  }
}

TEST(SimulatedMoments, WealthGroupsByRunningAdultsOneStepPerRow) {
  EstimationTestJob t;
  set_blocks(t, {{174, {{175, 5}, {176, 40}, {177, 40}}}});
  // Ten singles with distinct wealth, given in an order unlike their wealth;
  // those employed mark their group.
  std::vector<MomentRow> rows;
  const double wealth[] = {9, 3, 7, 1, 5, 10, 2, 8, 4, 6};
  // Only wealth 1 and 2 are employed, so the employed share of a group shows whether the rows were
  // ranked before being grouped.
  for (double w : wealth) rows.push_back({40, 1, 1, 0, w <= 2 ? 1.0 : 0.0, 0, w});
  t.set_rows(rows);
  Vec1<double> d;
  double sample_rows = 0;
  // With 10 adults the boundaries are 2, 4, 6 and 8. The second poorest brings the total to
  // exactly 2, which does not exceed the boundary, so it stays in group 1; the third, at 3, opens
  // group 2.
  EVAL_EST1(t.job, d, 1, sample_rows);
  // Two rows in each group, the two poorest (both employed) in group 1.
  EXPECT_DOUBLE_EQ(d(1), 1.0);
  for (int g = 2; g <= 5; ++g) EXPECT_DOUBLE_EQ(d(g), 0.0);
  EXPECT_EQ(sample_rows, 10);

  // Boundaries at 0.8, 1.6, 2.4 and 3.2 of 4 adults: the poorest single
  // (total 1) moves to group 2; the couple (total 3) crosses 1.6 and 2.4 at
  // once and moves up one group only, to 3; the last single (total 4) to 4.
  EstimationTestJob c;
  set_blocks(c, {{174, {{175, 5}, {176, 40}, {177, 40}}}});
  c.set_rows({{40, 1, 1, 0, 0, 0, 1}, {40, 2, 1, 0, 1, 1, 4}, {40, 1, 1, 0, 0.5, 0, 9}});
  EVAL_EST1(c.job, d, 1, sample_rows);
  EXPECT_DOUBLE_EQ(d(2), 0.0);
  // Both adults of the couple work, so group 3 holds (1 + 1) / 2 = 1.
  EXPECT_DOUBLE_EQ(d(3), 1.0);
  EXPECT_DOUBLE_EQ(d(4), 0.5);
  // Groups 1 and 5 receive no row and keep a share of 0.
  EXPECT_DOUBLE_EQ(d(1) + d(5), 0.0);
}

TEST(SimulatedMoments, SampleRowsOnlyOnTheFirstIterationAndNoBlockGivesNoMoment) {
  EstimationTestJob t;
  set_blocks(t, {{165, {{167, 40}, {168, 41}}}});
  t.set_rows({{40, 1, 1, 1, 0, 0, 0}, {41, 1, 1, 0, 0, 0, 0}, {42, 1, 1, 0, 0, 0, 0}});
  Vec1<double> d;
  double sample_rows = -1;
  EVAL_EST1(t.job, d, 2, sample_rows);
  // The starting value -1 cannot be a row count, so finding it again shows that iteration 2 did
  // not write to it.
  EXPECT_EQ(sample_rows, -1);
  EVAL_EST1(t.job, d, 1, sample_rows);
  // The row aged 42 lies outside the block's ages 40 to 41 and enters no moment, so 2 of the 3
  // rows count.
  EXPECT_EQ(sample_rows, 2);

  EstimationTestJob none;
  none.size_targets();
  none.set_rows({{40, 1, 1, 1, 0, 0, 0}});
  EVAL_EST1(none.job, d, 1, sample_rows);
  // The vector still held two deviations from the calls above, so it must be resized even when
  // there are no moments.
  EXPECT_EQ(d.size(), 0);
  EXPECT_EQ(sample_rows, 0);
}

// A moment no row enters is named on the first evaluation of a search (and
// not on later ones); with no moment observed at all the run stops.
TEST(SimulatedMoments, MomentsWithoutRowsAreNamedAndNoneObservedStops) {
  EstimationTestJob t;
  set_blocks(t, {{161, {{162, 1}, {163, 30}, {164, 31}}}});  // singles, couples at 30, 31
  t.set_rows({{30, 1, 5, 0, 0, 0, 0}, {31, 2, 5, 0, 0, 0, 0}, {31, 1, 5, 0, 0, 0, 0}});
  Vec1<double> d;
  double sample_rows = 0;
  EVAL_EST1(t.job, d, 1, sample_rows);
  // The order is singles at 30 and 31, then couples at 30 and 31. The only couple is 31, which
  // leaves moment 3 empty.
  EXPECT_EQ(t.out.str(),
            "estimation moment 3 (mean log consumption, group 2, age 30) has no row in the "
            "simulated population of 2015: its simulated value is 0 and its deviation minus its "
            "target\n");
  EVAL_EST1(t.job, d, 2, sample_rows);
  // The output accumulates over both calls. Searching from position 100 passes the "moment 3" near
  // the start of the first message, so a hit could only come from a second one.
  EXPECT_EQ(t.out.str().find("moment 3", 100), std::string::npos);

  EstimationTestJob none;
  set_blocks(none, {{161, {{163, 50}, {164, 51}}}});
  none.set_rows({{30, 1, 5, 0, 0, 0, 0}});
  const auto lines = fatal_lines([&] { EVAL_EST1(none.job, d, 1, sample_rows); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "no moment of the estimation has a row in the simulated population of "
                      "2015: the loss does not depend on the parameters");
}

TEST(SimulatedMoments, ConsumptionAtOrBelowZeroStopsNamingRowAgeAndYear) {
  EstimationTestJob t;
  set_blocks(t, {{161, {{163, 30}, {164, 30}}}});
  // The logarithm of the second row's consumption of 0 is not finite; the message counts rows from
  // 1.
  t.set_rows({{30, 1, 5, 0, 0, 0, 0}, {30, 1, 0, 0, 0, 0, 0}});
  Vec1<double> d;
  double sample_rows = 0;
  const auto lines = fatal_lines([&] { EVAL_EST1(t.job, d, 1, sample_rows); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "consumption 0 of population row 2, age 30, in 2015 is not above 0");
}

// The covariance of a small store built by hand: every row's deviation from
// its moment written out, then D'D / (count_i count_j) + data covariance.
TEST(SimulatedMoments, CovarianceAgainstAnIndependentComputationAtOneAndEightThreads) {
  EstimationTestJob t;
  set_blocks(t, {{161, {{162, 1}, {163, 30}, {164, 30}}},
                 {165, {{167, 30}, {168, 31}}},
                 {169, {{171, 1}, {172, 30}, {173, 30}}}});
  // Layout: 1 log cons singles 30, 2 couples 30; 3 pensions 30, 4 pensions
  // 31; 5 part-time 30, 6 full-time 30. Moment 4 has no rows.
  t.set_rows({{30, 1, 2, 0.5, 0.5, 0, 0},
              {30, 2, 3, 0, 2, 1, 0},
              {30, 1, 4, 0.02, 1.5, 0, 0},
              {30, 2, 5, 0, 1, 0, 0}});
  const int m = 6;
  ASSERT_EQ(t.job.settings.moment_count, m);
  // The off-diagonal entries are not 0, so the comparison also shows that the data covariance is
  // added outside the diagonal.
  Array2<double>& data = t.job.estimation_targets.data_moment_covariance;
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) data(i, j) = i == j ? 0.1 * i : 0.01;

  // Means: log cons singles (log 2 + log 4) / 2, couples (log 3 + log 5) / 2;
  // pensions 2 of 4; part-time (0.5 + 0 + 0.5 + 1 + 1) / 6 adults, full-time
  // (0 + 1 + 0 + 0.5 + 0 + 0) / 6.
  const double ms = (std::log(2) + std::log(4)) / 2, mc = (std::log(3) + std::log(5)) / 2;
  const double mpt = 3.0 / 6, mft = 1.5 / 6;
  // Rows count from 0 and moments from 1, hence 7 columns with column 0 unused. Column 4 stays 0
  // because no row is aged 31.
  double D[4][7] = {};
  D[0][1] = std::log(2) - ms, D[1][2] = std::log(3) - mc, D[2][1] = std::log(4) - ms,
  D[3][2] = std::log(5) - mc;
  const double pp[] = {1, 0, 1, 0};
  // Pension shares are per row, not per adult: contributions of 0.5 and 0.02 exceed 0.01, so the
  // mean is 2 / 4.
  for (int r = 0; r < 4; ++r) D[r][3] = pp[r] - 0.5;
  const double pt[] = {0.5, 0 + 1, 0.5, 1}, ft[] = {0, 1 + 0, 0.5, 0}, na[] = {1, 2, 1, 2};
  // A row's deviation sums over its adults, so the mean is taken off once per adult. For the
  // second row full-time is 1 - 2 x 0.25 = 0.5.
  for (int r = 0; r < 4; ++r) D[r][5] = pt[r] - na[r] * mpt, D[r][6] = ft[r] - na[r] * mft;
  const double counts[] = {0, 2, 2, 4, 0, 6, 6};
  auto expected = [&](int i, int j) {
    double s = 0;
    for (int r = 0; r < 4; ++r) s += D[r][i] * D[r][j];
    // The guard avoids 0 / 0 for moment 4. For entry (1, 1) the deviations are -0.3466 and 0.3466,
    // so the sum 0.2402 over 2 x 2 adds about 0.0601.
    const double c = counts[i] > 0 && counts[j] > 0 ? s / counts[i] / counts[j] : 0.0;
    return data(i, j) + c;
  };

  std::vector<double> results[2];
  for (int k = 0; k < 2; ++k) {
    ScopedThreadCount threads(k == 0 ? 1 : 8);
    Vec1<double> d;
    double sample_rows = 0;
    Array2<double> cov;
    EVAL_EST1(t.job, d, 1, sample_rows, &cov);
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) EXPECT_NEAR(cov(i, j), expected(i, j), 1e-15) << i << "," << j;
    EXPECT_EQ(cov(4, 4), data(4, 4));  // no observations: nothing added
    results[k] = cov.to_vector();
  }
  // The comparison is exact, without a tolerance: the thread count may not change even the last
  // digit of the covariance.
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace
