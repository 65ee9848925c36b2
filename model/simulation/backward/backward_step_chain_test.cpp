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
#include "simulation/backward/backward_chain_testing.h"
#include "simulation/backward/backward_step.h"
#include "simulation/unit_step/unit_period_records.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

constexpr int kRows = kBackwardRows;
constexpr int kYears = kBackwardYears;
constexpr int kC = kBackwardColumn;

struct BackwardStepJob : LoadedBackwardJob {
  // The age being simulated, set once before its rows step (as the driver
  // does), since the rows of one age may step on several threads at once.
  void at_age(int age_index) { work.age_index = age_index; }

  // The records the period step builds for the age, and the step of row r
  // after the state the period step loads.
  void step(int r) {
    const int age_index = work.age_index;
    UnitPeriodRecord record =
        unit_period_record(job, age_index, job.population.bcohort(r), -1, 0, 0);
    UnitPeriodFactors factors;
    factors(1) = 1.03;
    factors(2) = 1.02;
    factors(3) = 1.05;
    factors(6) = 1.0;
    load_bu_period_state(job, r, kC, kC, record(3), record(6), 13, factors, bounds);
    simulate_bu_backward_step(job, work, r, kC, kC, record, factors, bounds);
  }
};

int age_index_of(const Job& job, int age) { return age - nint(job.options.ModelOptions(6)) + 1; }

TEST(BackwardStepOnALoadedJob, WealthFundsTheYearThroughTheRealTaxRoutines) {
  BackwardStepJob t;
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
    t.at_age(age_index_of(t.job, u.age));
    t.step(r);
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
    BackwardStepJob t;
    for (int r = 1; r <= kRows; ++r)
      t.set_unit(r, 45, r % 2 == 0 ? 2.0 : 1.0, 1000.0 * r, r % 3 == 0 ? 0.0 : 1.0);
    const int age_index = age_index_of(t.job, 45);
    ScopedThreadCount scope(threads);
    t.at_age(age_index);
    parallel_for(1, kRows + 1, Schedule::kDynamic,
                 [&](int, std::int64_t r) { t.step(static_cast<int>(r)); });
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
