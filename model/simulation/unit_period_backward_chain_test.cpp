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
#include "simulation/backward_step.h"
#include "simulation/unit_period_records.h"
#include "simulation/unit_period_step.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

constexpr int kRows = 6;
constexpr int kYears = 4;
constexpr int kC = 3;

struct LoadedBackwardJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};
  SimulationWork work;
  AgeStateBounds bounds;

  LoadedBackwardJob() {
    JobWorkbook wb;
    wb.set(column::ExpectationOptions, 52, 10);  // the earnings index among the yearly series
    wb.set(column::ModelOptions, 12, 2015).set(column::PolicyParameters, 9, 2015);
    wb.set(column::SinglesParameters, 1, 0.9).set(column::CouplesParameters, 1, 0.9);
    wb.set(column::SinglesParameters, 3, 0.1).set(column::CouplesParameters, 3, 0.1);
    // UK tax function 3 with a personal allowance, three income-tax bands and
    // national insurance (first column of the tax schedule, job-table column 23).
    wb.set(column::PolicyParameters, 15, 3);
    const std::pair<int, double> schedule[] = {
        {6, 20.0}, {7, 1e7},  {9, 700.0}, {10, 2000.0}, {102, 1e7},  {103, 1e7}, {104, 1e7},
        {11, 0.2}, {12, 0.4}, {13, 0.45}, {17, 20.0},   {18, 970.0}, {19, 0.08}, {20, 0.02}};
    for (const auto& [row, value] : schedule) wb.set(23, row, value);
    wb.write(root);
    load_job(job, "Job File1", kFirstLoad, false);
    run.job_directory = root.path() / "simulations" / "chain";
    std::filesystem::create_directories(run.job_directory);
    run.uniform_generator.use_seed(31);
    job.settings.population_size = kRows;
    job.settings.health_innovations_on = 0;
    init_simulation_innovations(job);

    PopulationStore& p = job.population;
    p.years_held = kYears;
    p.reference_period = kYears;
    allocate_population_characteristics(job, kRows, kYears);
    p.unit_count = kRows;
    work.inheritance_trial_flags.resize(kRows);
    work.inheritance_trial_flags.fill(1);
    work.unit_contribution_rate.resize(kRows);
    work.child_group_age_offsets.resize(std::max(job.settings.child_group_count, 1));
    work.child_group_age_offsets.fill(99);
    bounds.values.fill(-999);
    bounds(kLowerNow + 1) = -50.0;
    bounds(kUpperNow + 1) = 20000.0;
    bounds(kLowerNow + 2) = 0.1;
    bounds(kUpperNow + 2) = 5000.0;
    for (int dim : {5, 6, 8, 9}) bounds(kUpperNow + dim) = 1e5;
  }

  // Row r aged `age` in column kC: one adult, or a couple, with the wealth
  // and human capital of the next year.
  void set_unit(int r, int age, double adults, double wealth, double employment) {
    PopulationStore& p = job.population;
    p.psnno(r) = r;
    p.bcohort(r) = 1;
    p.prec(r, 1) = 67;
    for (int j = 1; j <= 5; ++j) p.inherit_age(r, j) = 999;
    for (int col = 1; col <= kYears; ++col) {
      p.age(r, col) = age + col - kC;
      p.ben_unit(r, col) = r;
      p.na(r, col) = adults;
    }
    p.w(r, kC + 1) = wealth;
    p.humcap(r, kC + 1) = 400.0 + wealth / 100.0;
    p.cons(r, kC + 1) = 250.0 + wealth / 200.0;
    p.emp1(r, kC + 1) = employment;
    p.emp2(r, kC + 1) = adults > 1.5 ? employment : 0.0;
  }
};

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
