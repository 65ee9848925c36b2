// The block loop of the period step with the model's own forward step: a
// small population stepped forward through the real budget chain and the
// taxes library, with pension pots, gives the same store at 1 and 8 threads as unit-by-unit
// steps in row order.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "population/population_test_job.h"
#include "simulation/forward/forward_step.h"
#include "simulation/forward/forward_step_testing.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/unit_step/unit_period_step.h"
#include "testing/thread_count.h"

namespace {

// Four single adults aged 40 in column 1 (born 1980), every one due for
// projection, with the decisions of the period precomputed: earnings 300,
// wage 10, working time 0.5, spending 150.
struct ChainFixture : ForwardFixture {
  ChainFixture() {
    JobOptions& o = options();
    // Occupational and personal pots growing by 3 % with contributions of
    // their default rates; human capital by the first wage equation.
    o.ModelOptions(11) = 1;
    o.ModelOptions(26) = 1;
    OptionRecord& po = o.PensionOptions;
    po(172) = 1e9, po(174) = 0.05, po(178) = 0.10, po(33) = 1e9;
    po(27) = 0.04, po(31) = 0.03, po(36) = 0.03;
    po(39) = po(40) = po(41) = 1e12;
    po(180) = 0.03;
    o.WageEquationParameters(1) = 1;
    o.WageEquationParameters(22) = 0.95;
    o.WageEquationParameters(21) = 0.01;
    o.PolicyParameters(8) = 2;  // the taxes library's placeholder country
    o.PolicyParameters(14) = 1e9;
    o.TaxScheduleTable.resize(210, 3);
    job.settings.tax_schedule_rows = 210;
    work.precomputed_decisions = 1;
    ReducedFormWork& rf = work.reduced_form;
    for (Vec1<double>& v : rf.precomputed_wage_results) v.resize(kRows);
    rf.consumption_ratio.resize(kRows);
    work.inheritance_trial_flags.resize(kRows);
    work.grown_child_row.resize(kRows);
    PopulationStore& p = store();
    for (StoreArray2* a : {&p.OPpen, &p.PPpen, &p.OPcont, &p.PPcont, &p.OPpenb, &p.PPpenb})
      a->allocate(kRows, kYears);
    for (int r = 1; r <= kRows; ++r) {
      p.OPpen(r, 1) = 100 + r;
      p.PPpen(r, 1) = 50;
      rf.precomputed_wage_results[0](r) = 300;
      rf.precomputed_wage_results[1](r) = 10;
      rf.precomputed_wage_results[3](r) = 0.5;
      work.forward_projection_flags(r, 1) = 1;
      for (int c = 1; c <= kYears; ++c) {
        p.emp1(r, c) = 1;
        p.labinc(r, c) = 300;
        p.cons(r, c) = 150;
        p.w(r, c) = 1000.0 * r;
        p.humcap(r, c) = 20 + r;
      }
    }
    p.inherit_age.fill(999);
    p.inherit_age(3, 2) = 40, p.inherit_val(3, 2) = 250;  // due this year
    work.bounds = bounds;
    work.age_index = age_idx(kStartAge);
  }
  void run_loop() {
    BlockLoopArguments args;
    args.min_parallel_rows = 1;  // the small population runs in parallel too
    args.highest_block = kRows;
    args.block_size = 1;
    args.direction = 1;
    args.first_period = 1;
    args.last_period = kYears;
    args.upper_wealth_bound = 1e6;
    args.lower_wealth_bound = -1e6;
    int trials = 0;
    simulate_population_block_omp(job, work, args, trials);
  }
};

}  // namespace

TEST(UnitPeriodChain, RealForwardStepsAreTheSameOnOneAndEightThreadsAsUnitByUnit) {
  ChainFixture serial;
  PopulationStore& s = serial.store();
  s.w(3, 1) += 250;  // the inheritance the loop adds before the step
  for (int h = 1; h <= ChainFixture::kRows; ++h) {
    const UnitPeriodRecord record =
        unit_period_record(serial.job, serial.work.age_index, s.bcohort(h), 1, 0, 0);
    const UnitPeriodFactors factors =
        unit_period_factors(serial.job, h, serial.work.age_index, record);
    simulate_bu_forward_step(serial.job, serial.work, h, 1, 1, record, factors, serial.bounds);
  }
  const std::vector<double> expected = store_snapshot(s);

  for (int threads : {1, 8}) {
    ChainFixture x;
    ScopedThreadCount scoped(threads);
    x.run_loop();
    EXPECT_EQ(store_snapshot(x.store()), expected) << threads;
    for (int r = 1; r <= ChainFixture::kRows; ++r) {
      EXPECT_TRUE(std::isfinite(x.store().w(r, 2))) << r;
      EXPECT_EQ(x.work.forward_projection_flags(r, 1), 0) << r;  // the year closed
      EXPECT_EQ(x.work.forward_projection_flags(r, 2), 1) << r;
    }
  }
}
