#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "decisions/budget/decision_phases.h"
#include "decisions/budget/decision_test_support.h"
#include "events/wages_from_profiles.h"
#include "testing/fatal_lines.h"

namespace {

// A stochastic ISA opens the 3 nodes before the out-turn loop.
void open_nodes_with_isa(DecisionTestPoint& p) {
  JobOptions& o = p.t.options();
  o.ModelOptions(47) = 1;
  o.ExpectationOptions(26) = 1.03, o.ExpectationOptions(27) = 0.1;
  p.ctx.layout.now.isa = 2;
  p.ctx.layout.now.wage = 3;
  p.state = {5.0, 2.0, 10.0};
}

double stored(const DecisionTestPoint& p, int block, int point) {
  return p.work.real_state(real_slot::kPoints + block * p.ctx.run.max_points + point - 1);
}

TEST(ExpectationPoints, TwoOutturnsThreeNodesThreeWageNodesGiveEighteenPoints) {
  DecisionTestPoint p;  // age 40, below the last working age 60
  open_nodes_with_isa(p);
  p.prepare();
  ASSERT_EQ(p.evaluate_fixed(), 0);
  ASSERT_EQ(p.work.ev.nodes_in_use, 3);
  const Vec1<std::int32_t>& is = p.work.int_state;
  ASSERT_EQ(is(int_slot::kPointCount), 18);
  EXPECT_EQ(is(int_slot::kPointsPerOutturn), 9);
  EXPECT_EQ(is(int_slot::kPointsPerOutturn + 1), 9);
  double sum = 0.0;
  const double* z = p.ctx.quadrature.nodes;
  const double* wt = p.ctx.quadrature.weights;
  for (int o = 1; o <= 2; ++o)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) {
        const int point = (o - 1) * 9 + (j - 1) * 3 + i;
        const double prob = stored(p, 0, point);
        EXPECT_NEAR(prob, (o == 1 ? 0.4 : 0.6) * wt[i] * wt[j], 1e-15) << point;
        sum += prob;
        // Next-age wage (position 2): the node's level around the current 10;
        // the out-turn's discrete value at position 3; the node's resources.
        EXPECT_NEAR(stored(p, 4 + 2, point), 10.0 * std::exp(z[j] * 0.04), 1e-12);
        EXPECT_EQ(stored(p, 4 + 3, point), o == 1 ? 0.0 : 1.0);
        EXPECT_EQ(stored(p, 1, point), p.work.ev.node[kResourceNodes][i]);
        EXPECT_EQ(stored(p, 4 + 1, point), 5.0);
      }
  EXPECT_NEAR(sum, 1.0, 1e-14);
}

TEST(ExpectationPoints, SkippedOutturnsAndTheLastAge) {
  {
    // An out-turn below 1e-8 contributes no points; the other carries all.
    DecisionTestPoint p;
    p.probability(1, 1, 1) = 0.0;
    p.probability(2, 1, 1) = 1.0;
    p.prepare();
    p.evaluate_fixed();
    EXPECT_EQ(p.work.int_state(int_slot::kPointCount), 3);
    EXPECT_EQ(p.work.int_state(int_slot::kPointsPerOutturn), 0);
    EXPECT_EQ(p.work.int_state(int_slot::kPointsPerOutturn + 1), 3);
  }
  {
    // At the last age one certain point holds wealth plus the ISA balance.
    DecisionTestPoint p(100);
    open_nodes_with_isa(p);
    p.prepare(0);
    p.evaluate_fixed();
    EXPECT_EQ(p.work.int_state(int_slot::kPointCount), 1);
    EXPECT_EQ(stored(p, 0, 1), 1.0);
    EXPECT_NEAR(stored(p, 5, 1), 5.0 + 1.03 * 2.0, 1e-12);
  }
}

TEST(ExpectationPoints, AtTheLastAgeAChangedIsaContributionMovesTheStoredWealth) {
  DecisionTestPoint p(100);
  open_nodes_with_isa(p);
  p.prepare(0);
  p.work.int_state(int_slot::kFlagB) = 1;
  int status = 0;
  for (const double b : {0.5, 1.0}) {
    const double choices[2] = {0.0, b};
    EXPECTATIONS_ADJUST(p.ctx, 2, choices, p.work, b == 0.5 ? 1 : 0, 0, b == 0.5 ? 0 : 1, 0,
                        status);
    EXPECT_EQ(p.work.ev.full, b == 0.5 ? 1 : 0);
    EXPECT_NEAR(stored(p, 5, 1), 5.0 + 1.03 * 2.0 + b, 1e-12) << b;
  }
}

TEST(ExpectationPoints, ChecksStopOnNotANumberAndOnProbabilitiesThatDoNotAddUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  {
    // A discrete next-age value that is not a number.
    DecisionTestPoint p;
    p.next_state(2, 3) = nan;
    p.prepare();
    EXPECT_EQ(fatal_lines([&] { p.evaluate_fixed(); }),
              std::vector<std::string>{"error in XX evaluation"});
  }
  for (const double bad : {nan, 0.6000021}) {
    DecisionTestPoint p;
    p.probability(2, 1, 1) = bad;
    p.prepare();
    EXPECT_EQ(fatal_lines([&] { p.evaluate_fixed(); }),
              std::vector<std::string>{"problem in evaluation of probabilities for expectation"});
  }
  const struct {
    double wealth;
    double second;
    bool stops;
  } limits[] = {{1e10, 0.6, false}, {1e10 + 2e-6 * 1e10, 0.6, true}, {0.0, 0.6000005, false}};
  for (const auto& k : limits) {
    DecisionTestPoint p;
    p.state = {k.wealth};
    p.probability(2, 1, 1) = k.second;
    p.prepare();
    bool stopped = false;
    try {
      p.evaluate_fixed();
    } catch (const FatalStop&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, k.stops) << k.wealth;
  }
}

// Adults as expected numbers (1 now and next): the ISA balance is blended by
// ((A1 - 1)(1 - f) + f) / ((A0 - 1)(1 - f) + f), which is 0/0 for a blend
// element f of 0 and stops the run at the check of the points, instead of
// becoming the axis maximum.
TEST(ExpectationPoints, ABlendOfNoNumberStopsAtTheCheckOfThePoints) {
  for (const double f : {0.0, 0.5}) {
    DecisionTestPoint p;
    open_nodes_with_isa(p);
    p.t.options().ModelOptions(18) = 0;
    p.t.options().ExpectationOptions(31) = f;
    // Next age: wealth, wage, the ISA balance, then the discrete position.
    p.ctx.layout.next_count = 4;
    p.ctx.layout.next.isa = 3;
    p.ctx.layout.upper_isa = 100.0;
    p.next_state.resize(2, 4);
    p.next_state(2, 4) = 1.0;
    p.prepare();
    if (f == 0.0) {
      EXPECT_EQ(fatal_lines([&] { p.evaluate_fixed(); }),
                std::vector<std::string>{"error in XX evaluation"});
    } else {
      ASSERT_EQ(p.evaluate_fixed(), 0);
      EXPECT_LT(stored(p, 4 + 3, 1), 100.0);  // the balance itself, below the cap
    }
  }
}

// With the earnings-banded pension state at the next age, an out-turn's
// probability comes from the plane of the earnings band that the point's
// next wage (about 10 here) falls into; without review probabilities, or
// without the state, from plane 1.
TEST(ExpectationPoints, TheEarningsBandOfAPointPicksItsProbabilityPlane) {
  const struct {
    int banded;
    double review, band2, band3;  // PensionOptions 83, 64 and 70
    int plane;
  } cases[] = {{1, 0.1, 100, 200, 2}, {1, 0.1, 1, 200, 3}, {1, 0.1, 1, 2, 4},
               {1, 0.0, 1, 2, 1},     {0, 0.1, 1, 2, 1}};
  for (const auto& k : cases) {
    DecisionTestPoint p;
    p.ctx.layout.now.wage = 2;
    p.state = {0.0, 10.0};
    p.ctx.layout.banded_pension_state = k.banded;
    OptionRecord& PO = p.t.options().PensionOptions;
    PO(83) = k.review, PO(64) = k.band2, PO(70) = k.band3;
    p.probability.resize(2, 4, 1);
    for (int plane = 1; plane <= 4; ++plane) {
      p.probability(1, plane, 1) = 0.1 * plane;
      p.probability(2, plane, 1) = 1.0 - 0.1 * plane;
    }
    p.prepare();
    ASSERT_EQ(p.evaluate_fixed(), 0);
    const int n = p.work.int_state(int_slot::kPointsPerOutturn);
    double first = 0.0;
    for (int point = 1; point <= n; ++point) first += stored(p, 0, point);
    EXPECT_NEAR(first, 0.1 * k.plane, 1e-12) << k.banded << " " << k.review << " " << k.band2;
  }
}

// Tax input 85 of a unit past its pensionable age carries the cell's pension
// status (the disability state): 1 with it, 0 without.
double pension_status_input = -1.0;
void status_recording_tax_routine(const int* a, const int* b, const int* c, const double* inputs,
                                  const int* d, const double* e, const int* f, const double* g,
                                  double* outputs, const int* output_count) {
  pension_status_input = inputs[84];
  linear_tax_routine(a, b, c, inputs, d, e, f, g, outputs, output_count);
}

TEST(ExpectationPoints, ThePensionStatusReachesTheTaxInputAbovePensionAge) {
  for (const int status : {0, 1}) {
    DecisionTestPoint p(70);  // pensionable ages at most 66
    p.ctx.tax_routine = status_recording_tax_routine;
    p.ctx.cell.pension_status = status;
    pension_status_input = -1.0;
    p.prepare(0);
    ASSERT_EQ(p.evaluate_fixed(), 0);
    EXPECT_EQ(pension_status_input, static_cast<double>(status));
  }
}

TEST(ExpectationPoints, TrainingAtOrBelowTheTrainingAgeStops) {
  DecisionTestPoint p;
  p.t.options().ModelOptions(64) = 1;
  p.t.options().EducationOptions(22) = 40;
  p.prepare();
  EXPECT_EQ(fatal_lines([&] { p.evaluate_fixed(); }),
            std::vector<std::string>{"training code is out of date - please contact TOVEK for "
                                     "support"});
  p.t.options().EducationOptions(22) = 39;
  EXPECT_EQ(p.evaluate_fixed(), 0);
}

TEST(ExpectationPoints, ProfileWageOfNoNumberStops) {
  DecisionTestPoint p;
  p.wage_profile.fill(std::numeric_limits<double>::quiet_NaN());
  p.prepare();
  EXPECT_EQ(fatal_lines([&] { p.evaluate_fixed(); }),
            (std::vector<std::string>{"error in calculating wage expectation",
                                      "check wage parameters"}));
}

// A student who leaves at the next age draws the entry wage of the table
// that the simulation uses for the same leaver: (stage completed: the
// education outcome above 1.5) x (the longer study: stage 2) x (single).
TEST(ExpectationPoints, ALeaverDrawsTheEntryWageOfItsStageAndOutcome) {
  for (const int stage : {1, 2}) {
    DecisionTestPoint p;
    p.ctx.layout.now.education_stage = 4;  // the age has a study dimension
    p.ctx.cell.education_stage = stage;
    p.ctx.cell.next_leaving_stage = stage;
    p.ctx.outturns.education_outcome_position = 3;
    p.next_state(1, 3) = 1.0;  // out-turn 1 keeps the education level
    p.next_state(2, 3) = 2.0;  // out-turn 2 completes the stage
    std::vector<Array2<double>> tables(9);
    p.ctx.run.first_series_year = p.ctx.period.year;
    for (int k = 1; k <= 8; ++k) {
      tables[static_cast<std::size_t>(k)].resize(3, 2);
      tables[static_cast<std::size_t>(k)].fill(std::log(static_cast<double>(k)));
      for (int r = 1; r <= 3; ++r) tables[static_cast<std::size_t>(k)](r, 2) = 0.0;
      p.ctx.run.leaver_tables[k] = &tables[static_cast<std::size_t>(k)];
    }
    p.prepare();
    ASSERT_EQ(p.evaluate_fixed(), 0);
    ASSERT_EQ(p.work.ev.leaving, 1);
    const int per_outturn = p.work.int_state(int_slot::kPointsPerOutturn);
    const double kept = stage == 2 ? 7.0 : 5.0, completed = stage == 2 ? 3.0 : 1.0;
    EXPECT_NEAR(stored(p, 4 + 2, 1), kept, 1e-12) << stage;
    EXPECT_NEAR(stored(p, 4 + 2, per_outturn + 1), completed, 1e-12) << stage;
  }
}

// The solve's entry wage of a leaver is the wage the simulation gives the
// same leaver: the entry tables of the job, read at next year's row (the
// first year out of study), with the spread of the draw taken out (variance
// 0 in the tables: every node holds the mean; the simulation's draw 0).
TEST(ExpectationPoints, ALeaversEntryWageIsTheSimulatedOneOfTheNextYear) {
  for (const int stage : {1, 2}) {
    DecisionTestPoint p;
    Job& job = p.t.job;
    p.ctx.layout.now.education_stage = 4;
    p.ctx.cell.education_stage = stage;
    p.ctx.cell.next_leaving_stage = stage;
    p.ctx.outturns.education_outcome_position = 3;
    p.next_state(1, 3) = 1.0;  // out-turn 1 keeps the education level
    p.next_state(2, 3) = 2.0;  // out-turn 2 completes the stage
    const int year = p.ctx.period.year;
    job.derived.first_series_year = year - 1;
    p.ctx.run.first_series_year = job.derived.first_series_year;
    for (int k = 1; k <= 8; ++k) {
      Array2<double>& T = job.derived.YearWageFactors(k);
      T.resize(4, 2);
      for (int r = 1; r <= 4; ++r) T(r, 1) = std::log(static_cast<double>(k)) + 0.1 * r;
      p.ctx.run.leaver_tables[k] = &T;
    }
    p.prepare();
    ASSERT_EQ(p.evaluate_fixed(), 0);
    ASSERT_EQ(p.work.ev.leaving, 1);
    const int per_outturn = p.work.int_state(int_slot::kPointsPerOutturn);
    for (const bool completed : {false, true}) {
      WageProfileCase c;
      c.age = p.ctx.period.age, c.calendar_year = year;
      c.student = stage, c.student_next = 0.0;
      c.stage_ends_now = completed ? 1 : 0;
      c.adults = c.adults_next = 1.0;
      const double simulated = compute_wage_from_profiles(job, c);
      const double solved = stored(p, 4 + 2, completed ? per_outturn + 1 : 1);
      EXPECT_NEAR(solved, simulated, 1e-12 * simulated) << stage << " " << completed;
    }
  }
}

TEST(ExpectationPoints, PruningDropsPointsBelowATenthOfTheAverage) {
  DecisionTestPoint p(70);  // above the last working age: no wage nodes
  p.t.options().ExpectationOptions(5) = 1;
  p.probability(1, 1, 1) = 0.98;
  p.probability(2, 1, 1) = 0.02;
  p.prepare(0);
  p.evaluate_fixed();
  ASSERT_EQ(p.work.int_state(int_slot::kPointCount), 2);
  EXPECT_DOUBLE_EQ(stored(p, 0, 1), 1.0);
  EXPECT_EQ(stored(p, 0, 2), 0.0);
}

}  // namespace
