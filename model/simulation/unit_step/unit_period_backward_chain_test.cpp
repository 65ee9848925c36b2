// The block loop of the backward pass with the model's own backward step on
// a small job through the loader and the parameter derivation, with the real
// tax-benefit routines: every unit's wealth iteration ends at a fixed point
// of the step, and the store is the same at 1 and 8 threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "core/nint.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "population/population_store.h"
#include "simulation/backward/backward_chain_testing.h"
#include "simulation/backward/backward_step.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/unit_step/unit_period_step.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

constexpr int kRows = kBackwardRows;
constexpr int kYears = kBackwardYears;
constexpr int kC = kBackwardColumn;

// The age index at which cohort 1 is in column kC, the first backward period.
int age_index_in_first_backward_period(const Job& job) {
  for (int i = 1; i <= job.settings.age_count; ++i) {
    const UnitPeriodRecord r = unit_period_record(job, i, 1.0, -1, 0, 0);
    if (r(9) + job.population.reference_period == kC) return i;
  }
  return 0;
}

}  // namespace

TEST(UnitPeriodBackwardChain, WealthIterationsEndAtTheStepsFixedPointOnAnyThreadCount) {
  auto run = [](int threads) {
    LoadedBackwardJob t;
    // Born in 1970, the cohort is 45 in 2015, the first year of the job's
    // yearly series; with the reference year 2016 that is the column before
    // the reference period, the first backward period.
    t.job.options.SimulationFrameOptions(10) = t.job.options.SimulationFrameOptions(11) = 1970;
    t.job.options.SimulationFrameOptions(3) = 2016;
    // No solved rules: the decisions the state loads stand.
    t.job.settings.uses_solved_decisions = 0;
    const int age_index = age_index_in_first_backward_period(t.job);
    EXPECT_GT(age_index, 0);
    const int age = unit_period_record(t.job, age_index, 1.0, -1, 0, 0)(3);
    EXPECT_EQ(age, 45) << t.job.derived.first_series_year;
    for (int r = 1; r <= kRows; ++r)
      t.set_unit(r, age, r % 2 == 0 ? 2.0 : 1.0, 1000.0 * r, r % 3 == 0 ? 0.0 : 1.0);
    t.job.options.SimulationFrameOptions(38) = 1;  // wealth tolerance
    t.job.options.SimulationFrameOptions(39) = 50;
    t.work.bounds = t.bounds;
    t.work.age_index = age_index;
    BlockLoopArguments args;
    args.min_parallel_rows = 1;  // the small population runs in parallel too
    args.highest_block = kRows;
    args.block_size = 1;
    args.direction = -1;
    args.first_period = 1;
    args.last_period = kYears;
    args.upper_wealth_bound = t.bounds(kUpperNow + 1);
    args.lower_wealth_bound = t.bounds(kLowerNow + 1);
    int trials = 0;
    {
      ScopedThreadCount scope(threads);
      simulate_population_block_omp(t.job, t.work, args, trials);
    }
    EXPECT_EQ(trials, 0);
    std::vector<double> all;
    for_each_store_array(t.job.population, [&](const char*, const auto& a) {
      for (const auto& x : a.storage()) all.push_back(static_cast<double>(x));
    });
    // One more step from the wealth found moves it by little.
    PopulationStore& p = t.job.population;
    for (int r = 1; r <= kRows; ++r) {
      UnitPeriodRecord record = unit_period_record(t.job, age_index, p.bcohort(r), -1, 0, 0);
      UnitPeriodFactors factors = unit_period_factors(t.job, r, age_index, record);
      const double found = p.w(r, kC);
      EXPECT_TRUE(std::isfinite(found)) << r;
      EXPECT_NE(found, 1000.0 * r) << r;  // the step moved it from next year's wealth
      simulate_bu_backward_step(t.job, t.work, r, kC, kC, record, factors, t.bounds);
      EXPECT_NEAR(p.w(r, kC), found, 0.05) << r;
    }
    return all;
  };
  const std::vector<double> serial = run(1);
  EXPECT_EQ(run(8), serial);
}
