// The whole forward step on what a real job load gives it: a small UK job
// with occupational and personal pensions and the basic state pension,
// through the loader, the derivation and the state grid, the simulation's
// innovations, a store allocated as the simulation allocates it, the wage
// routine and the taxes library; single units of one age stepped over the
// rows in the parallel loop.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "decisions/grid/axes_su.h"
#include "events/step_records.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "numerics/age_year_pension_ages.h"
#include "population/population_test_job.h"
#include "simulation/forward/forward_step.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/simulation_testing.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

constexpr int kRows = 16, kYears = 3;

struct LoadedForwardJob : LoadedSimulationJob {
  UnitPeriodRecord record;
  UnitPeriodFactors factors;
  AgeStateBounds bounds{};

  explicit LoadedForwardJob(int age = 45) {
    JobWorkbook wb;
    wb.set(column::ModelOptions, 11, 1)
        .set(column::ExpectationOptions, 52, 10)  // the earnings index among the series
        .set(column::ModelOptions, 12, 2015)      // price years of the model and the taxes
        .set(column::PolicyParameters, 9, 2015)
        .set(column::PolicyParameters, 15, 5)  // a UK tax function without library state
        .set(column::ModelOptions, 26, 1)
        .set(column::StatePensionOptions, 6, 40)
        .set(column::PensionOptions, 21, 1)
        .set(column::PensionOptions, 27, 0.04)
        .set(column::PensionOptions, 31, 0.03)
        .set(column::PensionOptions, 36, 0.03)
        .set(column::PensionOptions, 39, 6)
        .set(column::PensionOptions, 40, 8)
        .set(column::PensionOptions, 41, 10)
        .set(column::PensionOptions, 95, 35)
        .set(column::PensionOptions, 172, 1500)
        .set(column::PensionOptions, 174, 0.05)
        .set(column::PensionOptions, 178, 0.05);
    load(wb, kRows, kYears, 1, 7, true);
    PopulationStore& p = job.population;
    work.forward_projection_flags.resize(kRows, kYears);
    work.user_tax_count = nint(job.options.PolicyParameters(13) - job.options.PolicyParameters(12));

    // Single units of the age, working in two rows of three (up to the last
    // working age), with wealth from -600 (some left with little to live on)
    // upwards.
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = r;
      p.bcohort(r) = 1;
      p.prec(r, 1) = 60;
      for (int c = 1; c <= kYears; ++c) {
        p.age(r, c) = age + c - 1;
        p.ben_unit(r, c) = r;
        p.na(r, c) = 1;
        p.emp1(r, c) = r % 3 == 0 ? 0 : 1;
        p.humcap(r, c) = 100.0 + 20.0 * r;
        p.cons(r, c) = 150.0;
      }
      p.w(r, 1) = 100.0 * r - 700.0;
      p.OPpen(r, 1) = 0.3 * r;
      p.PPpen(r, 1) = 0.2 * r;
      p.cp1(r, 1) = r + 0.5;
    }
    const int age_idx = age - nint(job.options.ModelOptions(6)) + 1;
    work.age_index = age_idx;
    record = unit_period_record(job, age_idx, 1.0, 1, 0, 0);
    factors(1) = 1.03;
    factors(2) = factors(3) = factors(6) = 1.0;
    // The grid's bounds of the age, with room for wealth and human capital
    // next period so that the budget shows.
    bounds = state_bounds_record(job, age_idx);
    bounds(kLowerNext + 1) = -300;
    bounds(kUpperNext + 1) = 1e5;
    bounds(kLowerNext + 2) = 0;
    bounds(kUpperNext + 2) = 1e4;
  }

  std::vector<double> step_all(int threads) {
    ScopedThreadCount scope(threads);
    parallel_for(1, kRows + 1, Schedule::kDynamic, [&](int, std::int64_t row) {
      simulate_bu_forward_step(job, work, static_cast<int>(row), 1, 0, record, factors, bounds);
    });
    return store_snapshot(job.population);
  }
};

TEST(ForwardStepOnALoadedJob, NextPeriodFollowsTheBudgetWithinTheNextAgesBounds) {
  LoadedForwardJob t;
  const std::vector<double> draws_before(t.job.innovations.take_up_draws.storage().begin(),
                                         t.job.innovations.take_up_draws.storage().end());
  t.step_all(1);
  const PopulationStore& p = t.job.population;
  const AgeStateBounds& b = t.bounds;
  int earning = 0, retried = 0, inside = 0;
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(std::isfinite(p.net(r, 1)));
    if (p.labinc(r, 1) > 0.0) ++earning;
    EXPECT_DOUBLE_EQ(p.prett(r, 1),
                     p.labinc(r, 1) + p.peninc(r, 1) + p.hsgrret(r, 1) + p.ninvinc(r, 1));
    const double budget = p.w(r, 1) + p.net(r, 1) + p.hsguret(r, 1) - p.cons(r, 1) -
                          p.comexcc(r, 1) - p.comexhl(r, 1) - p.comexhs(r, 1) - p.comexot(r, 1);
    const double lower = b(kLowerNext + 1), upper = b(kUpperNext + 1);
    EXPECT_DOUBLE_EQ(p.w(r, 2), std::min(upper, std::max(lower, budget)));
    if (budget > lower && budget < upper) ++inside;
    EXPECT_GE(p.humcap(r, 2), b(kLowerNext + 2));
    EXPECT_LE(p.humcap(r, 2), b(kUpperNext + 2));
    EXPECT_LE(p.OPpen(r, 2), t.job.options.PensionOptions(40));
    EXPECT_DOUBLE_EQ(p.w2(r, 2), p.w(r, 2) + p.OPpenb(r, 2) + p.PPpenb(r, 2));
    EXPECT_GE(p.cp1(r, 2), p.cp1(r, 1));
    EXPECT_LE(p.cp1(r, 2), t.job.options.StatePensionOptions(6));
    // Only a unit left with little wealth is evaluated again with benefits taken up.
    const int ai = t.work.age_index;
    const std::size_t at =
        static_cast<std::size_t>((ai - 1) * t.job.innovations.take_up_draws.extent(1) + (r - 1));
    if (t.job.innovations.take_up_draws(r, ai) != draws_before[at]) {
      EXPECT_LT(p.w(r, 1), 50.0);
      EXPECT_EQ(t.job.innovations.take_up_draws(r, ai), 0.0);
      ++retried;
    }
  }
  EXPECT_GT(earning, kRows / 2);
  EXPECT_GT(retried, 0);
  EXPECT_GT(inside, kRows / 2);
}

// Past the last working age: no earnings, the annuities fixed at the receipt
// age 60 and the basic pension are paid, and wealth follows the budget.
TEST(ForwardStepOnALoadedJob, RetiredUnitsLiveOnTheirPensions) {
  LoadedForwardJob t(75);
  t.step_all(1);
  const PopulationStore& p = t.job.population;
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(p.labinc(r, 1), 0.0);
    EXPECT_DOUBLE_EQ(p.peninc(r, 1), 0.5 * r);  // the annuities as they stand
    EXPECT_EQ(p.ppc(r, 1), 0.0);
    const double budget = p.w(r, 1) + p.net(r, 1) + p.hsguret(r, 1) - p.cons(r, 1) -
                          p.comexcc(r, 1) - p.comexhl(r, 1) - p.comexhs(r, 1) - p.comexot(r, 1);
    EXPECT_DOUBLE_EQ(
        p.w(r, 2), std::min(t.bounds(kUpperNext + 1), std::max(t.bounds(kLowerNext + 1), budget)));
  }
}

TEST(ForwardStepOnALoadedJob, SameResultsAtOneAndEightThreads) {
  for (int age : {45, 75}) {
    LoadedForwardJob one(age), eight(age);
    EXPECT_EQ(one.step_all(1), eight.step_all(8)) << age;
  }
}

}  // namespace
