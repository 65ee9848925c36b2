// The labour-market and migration routines on what a real job load gives
// them: a small job with two regions and international migration through the
// loader, the derivation and the migration workbook, a store allocated as the
// simulation allocates it and innovations drawn as a simulation draws them.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "events/carers.h"
#include "events/internal_migration.h"
#include "events/international_migration.h"
#include "events/labour_status.h"
#include "events/unit_earnings.h"
#include "events/wages_from_profiles.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

namespace {

constexpr int kRows = 40, kYears = 3;

struct LoadedJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};

  LoadedJob() {
    ParameterWorkbooks(ParameterWorkbookCounts{.regions = 2}).write(root);
    JobWorkbook()
        .set(column::ModelOptions, 18, 1)
        .set(column::EconomyOptions, 64, 2)
        .set(column::EconomyOptions, 66, 1)
        .set(column::SimulationFrameOptions, 78, 1)
        .set(column::SimulationFrameOptions, 1, 10)
        .set(45, 1, 1)  // SelfEmploymentOptions: self-employment modelled
        .set(column::EmploymentOptions, 3, 1)
        .set(column::EmploymentOptions, 7, 1)
        .write(root);
    load_job(job, "Job File1", kFirstLoad, false);
    run.job_directory = root.path() / "simulations" / "chain";
    std::filesystem::create_directories(run.job_directory);
    run.uniform_generator.use_seed(91);
    job.settings.population_size = kRows;
    job.settings.health_innovations_on = 0;
    init_simulation_innovations(job);

    PopulationStore& p = job.population;
    p.years_held = kYears;
    p.reference_period = 1;
    allocate_population_characteristics(job, kRows, kYears);
    p.unit_count = kRows;
    const int A6 = nint(job.options.ModelOptions(6));
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = r;
      p.bcohort(r) = 1.0;
      p.death_age(r) = 999;
      p.emig_age(r) = 999;
      p.immig_age(r) = -1;
      for (int c = 1; c <= kYears; ++c) {
        p.age(r, c) = A6 + r + c - 1;
        p.ben_unit(r, c) = r;
        p.na(r, c) = 1;
        p.humcap(r, c) = 5.0 + r;
        p.emp1(r, c) = r % 2;
      }
      p.region(r, 1) = 1 + r % 2;
    }
  }
};

TEST(LabourMigrationChain, RoutinesOnALoadedJob) {
  LoadedJob t;
  Job& job = t.job;
  PopulationStore& p = job.population;
  const int year = nint(job.options.SimulationFrameOptions(3));

  // The loader keeps self-employment and wage offers; the public sector needs
  // the logit and is suppressed, so the rate tables of the derivation decide.
  ASSERT_TRUE(p.semp.present() && p.wage_offer.present());
  EXPECT_FALSE(p.pubsec.present());
  evaluate_labour_status(job, 1);
  for (int r = 1; r <= kRows; ++r) {
    EXPECT_TRUE(p.semp(r, 2) == 0.0 || p.semp(r, 2) == 1.0) << r;
    EXPECT_TRUE(p.wage_offer(r, 2) == 0.0 || p.wage_offer(r, 2) == 1.0) << r;
  }

  for (int r = 1; r <= kRows; ++r) {
    simulate_internal_migration(job, r, year);
    for (int c = 1; c <= kYears; ++c) {
      const double region = p.region(r, c);
      EXPECT_TRUE(region == 1.0 || region == 2.0) << r << " " << c;
    }
  }

  for (int r = 1; r <= kRows; ++r) initialise_carer_status_for_person(job, r, 1);
  simulate_carer_status(job, 1);
  const int A6 = nint(job.options.ModelOptions(6));
  for (int r = 1; r <= kRows; ++r) {
    const double flag = job.innovations.carer_status_by_age(r, nint(p.age(r, 2)) - A6 + 1);
    EXPECT_TRUE(flag == 0.0 || flag == 1.0) << r;
    if (p.carer.present()) {
      EXPECT_EQ(p.carer(r, 2), flag);
    }
  }

  Array2<std::int32_t> flags(kRows, kYears);
  flags.fill(2);
  simulate_international_migration(job, 2, &flags);
  int emigrants = 0;
  for (int r = 1; r <= kRows; ++r) {
    if (p.emig_age(r) > 998) continue;
    ++emigrants;
    EXPECT_EQ(p.age(r, 2), 0.0);
    EXPECT_EQ(flags(r, 2), 0);
    EXPECT_GT(p.age(r, 1), 0.0);
  }
  // One place per band and region: at most ten adults of bands 2 to 6.
  EXPECT_GT(emigrants, 0);
  EXPECT_LE(emigrants, 10);
}

// The wage and earnings routines run inside the simulation's parallel loop
// over units: the results do not depend on the number of threads.
TEST(LabourMigrationChain, WagesAndEarningsAreTheSameAtOneAndEightThreads) {
  auto run_with = [](int threads) {
    LoadedJob t;
    Job& job = t.job;
    const int year = nint(job.options.SimulationFrameOptions(3));
    StateBoundsRecord bounds;
    std::vector<double> results(3 * kRows);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    parallel_for(1, kRows + 1, Schedule::kDynamic, [&](int, std::int64_t row) {
      const int r = static_cast<int>(row);
      PopulationStore& p = job.population;
      WageProfileCase w;
      w.age = nint(p.age(r, 1));
      w.calendar_year = year;
      w.humcap = p.humcap(r, 1);
      w.employment = p.emp1(r, 1);
      w.draw = job.innovations.wage_shocks(r, 2);
      w.public_sector_next = r % 3 == 0 ? 1.0 : 0.0;
      results[3 * (r - 1)] = compute_wage_from_profiles(job, w);
      UnitEarningsCase u;
      u.row = r;
      u.period = w.age - nint(job.options.ModelOptions(6)) + 1;
      u.column = 1;
      u.age = w.age;
      u.calendar_year = year;
      u.state_pension_age = 67;
      const UnitEarnings e = compute_earnings_and_leisure(job, u, bounds);
      results[3 * (r - 1) + 1] = e.earnings1;
      results[3 * (r - 1) + 2] = job.population.leis(r, 1);
    });
    omp_set_num_threads(saved);
    return results;
  };
  const std::vector<double> serial = run_with(1), parallel = run_with(8);
  for (double v : serial) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(serial, parallel);
}

}  // namespace
