// The reduced-form decisions of a job that also takes decisions from its
// solved rules: in the forward direction each unit first gets the decisions
// at its state, then the reduced-form equations replace those they govern.

#include <gtest/gtest.h>

#include "simulation/reduced_forms/reduced_form_decisions.h"
#include "simulation/unit_step/unit_decisions_testing.h"

namespace {

using V = SolutionVector;
constexpr int kColumn = UnitDecisionFixture::kReference;

struct SolvedAndReducedForm {
  UnitDecisionFixture f;
  UnitPeriodRecord record;
  UnitPeriodFactors factors;

  SolvedAndReducedForm() {
    Job& job = f.job();
    JobOptions& o = job.options;
    // The first age's year is the reference period's.
    o.SimulationFrameOptions(3) = 1980 + 20;
    o.SimulationFrameOptions(50) = 1;
    o.SimulationFrameOptions(61) = 1;
    job.pension_contribution_data.resize(99, 8, 1);
    job.pension_contribution_data.fill(0.0);
    job.pension_contribution_data(95, 1, 1) = 30.0;  // out of work, whatever the state gave
    job.pension_contribution_data(96, 1, 1) = 30.0;
    job.innovations.pension_contribution_draws.resize(f.rows, job.settings.age_count);
    job.innovations.pension_contribution_draws.fill(0.5);
    job.innovations.wage_shocks.resize(f.rows, job.settings.age_count);
    // The wage level of every year, for the wages that follow the decisions.
    job.derived.MacroYearSeries(7).resize(200);
    job.derived.MacroYearSeries(7).fill(1.0);
    f.set_age(1);
    f.set_constant_vectors({{V::kValue, 4.0}, {V::kConsumption, 3.0}, {V::kEmploymentFirst, 1.0}});
    PopulationStore& p = f.pop();
    if (!p.ind_eff.present()) p.ind_eff.allocate(f.rows, UnitDecisionFixture::kYears);
    for (int row = 1; row <= f.rows; ++row) {
      p.psnno(row) = row;
      for (int c = 1; c <= UnitDecisionFixture::kYears; ++c) p.ben_unit(row, c) = row;
      f.place_at_lowest_nodes(row, kColumn);
    }
    p.Val.fill(-4.0);
    p.cons.fill(-3.0);
    SimulationWork& w = f.work;
    for (Vec1<double>& v : w.reduced_form.precomputed_wage_results) {
      v.resize(f.rows);
      v.fill(-7.0);
    }
    w.reduced_form.consumption_ratio.resize(f.rows);
    record(1) = 1;
  }

  void run() {
    evaluate_reduced_form_decisions(f.job(), f.work, kColumn, kColumn, record, factors,
                                    f.work.bounds);
  }
};

TEST(ReducedFormWithSolvedRules, EachUnitGetsTheDecisionsAtItsStateFirst) {
  SolvedAndReducedForm t;
  t.run();
  const PopulationStore& p = t.f.pop();
  for (int row = 1; row <= t.f.rows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(p.Val(row, kColumn), 4.0);
    EXPECT_EQ(p.cons(row, kColumn), 3.0);
    EXPECT_EQ(p.emp1(row, kColumn), 0.0);  // the equation's, not the state's 1
    EXPECT_NE(t.f.work.reduced_form.precomputed_wage_results[1](row), -7.0);
    EXPECT_EQ(p.Val(row, kColumn + 1), -4.0);
  }
}

// A job whose decisions all come from the equations leaves the solved values
// alone.
TEST(ReducedFormWithSolvedRules, NoSolvedDecisionsNoInterpolation) {
  SolvedAndReducedForm t;
  t.f.job().settings.uses_solved_decisions = 0;
  t.run();
  for (int row = 1; row <= t.f.rows; ++row) {
    EXPECT_EQ(t.f.pop().Val(row, kColumn), -4.0) << row;
    EXPECT_EQ(t.f.pop().emp1(row, kColumn), 0.0) << row;
  }
}

// Above the last working age no equation runs, but every forward unit still
// takes the interpolated rules: its consumption and value are the rule's.
TEST(ReducedFormWithSolvedRules, RetireesTakeTheirDecisionsFromTheRules) {
  SolvedAndReducedForm t;
  const int retired = 3;  // age 22, past the last working age 21
  t.f.set_age(retired);
  t.f.set_constant_vectors({{V::kValue, 4.0}, {V::kConsumption, 3.0}});
  t.f.job().options.SimulationFrameOptions(3) = 1980 + 22;
  for (int row = 1; row <= t.f.rows; ++row) {
    t.f.pop().age(row, kColumn) = t.f.age_of(retired);
    t.f.place_at_lowest_nodes(row, kColumn);
  }
  t.run();
  for (int row = 1; row <= t.f.rows; ++row) {
    EXPECT_EQ(t.f.pop().Val(row, kColumn), 4.0) << row;
    EXPECT_EQ(t.f.pop().cons(row, kColumn), 3.0) << row;
  }
}

}  // namespace
