// The backward step of a benefit unit on a small job through the loader and
// the parameter derivation, with the real tax-benefit routines: the state the
// period step loads, then the step, for retired and working units.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "events/backward_state.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "numerics/age_year_pension_ages.h"
#include "population/population_store.h"
#include "simulation/backward_step.h"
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
        {6, 20.0},   {7, 1e7},   {9, 700.0},   {10, 2000.0}, {102, 1e7}, {103, 1e7},
        {104, 1e7},  {11, 0.2},  {12, 0.4},    {13, 0.45},   {17, 20.0},  {18, 970.0},
        {19, 0.08},  {20, 0.02}};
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

  // The records the period step builds for the age, and the step of row r
  // after the state the period step loads.
  void step(int r, int age_index) {
    work.age_index = age_index;
    UnitPeriodRecord record;
    UnitPeriodFactors factors;
    std::int32_t age = 0, year = 0;
    AgeYearOptionalOutputs o;
    o.years_since_model_base = &record(7);
    o.years_since_policy_base = &record(8);
    o.years_since_first_simulated = &record(9);
    o.state_pension_age = &record(10);
    o.state_pension_age_rule = &record(11);
    o.earliest_pension_age = &record(12);
    o.retirement_threshold_regime2 = &record(13);
    o.retirement_threshold_regime3 = &record(14);
    o.latest_pension_age = &record(15);
    derive_age_year_and_pension_ages(job, age_index, job.population.bcohort(r), age, year, o);
    record(1) = -1;
    record(3) = age;
    record(6) = year;
    factors(1) = 1.03;
    factors(2) = 1.02;
    factors(3) = 1.05;
    factors(6) = 1.0;
    load_bu_period_state(job, r, kC, kC, age, year, 13, factors, bounds);
    simulate_bu_backward_step(job, work, r, kC, kC, record, factors, bounds);
  }
};

int age_index_of(const Job& job, int age) { return age - nint(job.options.ModelOptions(6)) + 1; }

TEST(BackwardStepOnALoadedJob, WealthFundsTheYearThroughTheRealTaxRoutines) {
  LoadedBackwardJob t;
  PopulationStore& p = t.job.population;
  struct Unit {
    int age;
    double adults, wealth, employment;
  };
  // Two retired units, then two working units, each a single adult and a couple.
  const Unit units[] = {{75, 1, 3000, 0}, {75, 2, 8000, 0}, {45, 1, 2000, 1}, {45, 2, 5000, 1}};
  for (int k = 0; k < 4; ++k) {
    const int r = k + 1;
    const Unit& u = units[k];
    t.set_unit(r, u.age, u.adults, u.wealth, u.employment);
    t.step(r, age_index_of(t.job, u.age));
    const double spending = p.cons(r, kC) + p.comexcc(r, kC) + p.comexhl(r, kC) +
                            p.comexhs(r, kC) + p.comexot(r, kC);
    const double requirement = u.wealth + spending - p.net(r, kC) - p.hsguret(r, kC);
    EXPECT_TRUE(std::isfinite(p.net(r, kC))) << r;
    EXPECT_GT(p.net(r, kC), 0.0) << r;
    // One forward year from the wealth found leads to next year's wealth.
    EXPECT_NEAR(p.w(r, kC), std::max(-50.0, std::min(20000.0, requirement)), 1e-9) << r;
    EXPECT_DOUBLE_EQ(p.w2(r, kC), p.w(r, kC)) << r;  // no pots, no savings account
    double taxes = 0.0;
    for (int j = 1; j <= 7; ++j) taxes += p.tax(r, kC, j);
    EXPECT_DOUBLE_EQ(p.taxagg(r, kC), taxes) << r;
    EXPECT_GT(taxes, 0.0) << r;  // taxed by the library's income tax
    if (u.age > nint(t.job.options.ModelOptions(5))) {
      EXPECT_EQ(p.labinc(r, kC), 0.0) << r;
    } else {
      EXPECT_GT(p.labinc(r, kC), 0.0) << r;
      EXPECT_GT(p.nic(r, kC), 0.0) << r;
      EXPECT_GE(p.humcap(r, kC), 0.1) << r;
      EXPECT_LE(p.humcap(r, kC), 5000.0) << r;
    }
  }
}

TEST(BackwardStepOnALoadedJob, UnitsSteppedInParallelGiveTheSerialStore) {
  auto run = [](int threads) {
    LoadedBackwardJob t;
    for (int r = 1; r <= kRows; ++r)
      t.set_unit(r, 45, r % 2 == 0 ? 2.0 : 1.0, 1000.0 * r, r % 3 == 0 ? 0.0 : 1.0);
    const int age_index = age_index_of(t.job, 45);
    ScopedThreadCount scope(threads);
    parallel_for(1, kRows + 1, Schedule::kDynamic,
                 [&](int, std::int64_t r) { t.step(static_cast<int>(r), age_index); });
    std::vector<double> all;
    for_each_store_array(t.job.population, [&](const char*, const auto& a) {
      for (const auto& x : a.storage()) all.push_back(static_cast<double>(x));
    });
    return all;
  };
  const std::vector<double> serial = run(1);
  EXPECT_EQ(run(8), serial);
}

}  // namespace
