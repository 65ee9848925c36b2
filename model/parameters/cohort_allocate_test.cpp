#include "parameters/cohort_allocate.h"

#include <gtest/gtest.h>

#include "parameters/parameters_testing.h"
#include "testing/temp_root.h"

#include <filesystem>

namespace {

// The small job end to end: tables at ages 16-30 and years 2000-2004, every
// death rate 1000 per 100,000 and every other rate 10 x table number.
// Element 31 at 0.5: cohort-based years, no working-lifetime profiles and no
// cohort views (those steps have their own tests).
struct DriverFixture {
  TestJob t;
  DemographicFixture demog{16, 30, 2000, 2004};

  DriverFixture() {
    set_small_frame(t.job);
    t.options().ModelOptions(31) = 0.5;
    t.options().SimulationFrameOptions(13) = 0.8;
    t.options().PensionOptions(162) = 0.03;
    t.job.settings.earliest_pension_age = 25;
    auto rate = [](int, int, int table) { return table <= 2 ? 1000.0 : 10.0 * table; };
    demog.fill(rate, rate);
  }
  void derive() {
    WorkbookTables tables;
    WorkbookTableBlock& db = tables.demographic.DB;
    db.values = demog.block;
    db.row_lo = demog.row_lo;
    db.column_lo = demog.column_lo;
    TableBounds& b = tables.demographic.bounds;
    b.first_row = demog.first_row;
    b.last_row = demog.last_row;
    b.first_column = demog.first_column;
    b.last_column = demog.last_column;
    COHORT_ALLOCATE(t.job, tables);
  }
};

TEST(CohortAllocate, SmallJobDerivesAndReleasesTheDerivationArrays) {
  DriverFixture fx;
  fx.t.job.run.uniform_generator.use_seed(7);
  fx.derive();
  const DerivedParameters& d = fx.t.job.derived;
  EXPECT_EQ(d.first_table_year, 1996);
  EXPECT_EQ(d.first_series_year, 2000);
  EXPECT_EQ(d.last_series_year, 2014);
  EXPECT_EQ(d.table_age_offset, 4);
  EXPECT_EQ(fx.t.job.settings.first_table_age, 4);
  EXPECT_FALSE(d.derivation_arrays_allocated);
  EXPECT_TRUE(d.pmort_all2.empty());
  EXPECT_TRUE(d.PartnershipRateLeadTables(1).empty());
  EXPECT_TRUE(d.BirthRateLeadTables(10).empty());
  EXPECT_TRUE(d.job_arrays_allocated);
  // Equal death rates: the partner's death probability is 0.01 everywhere,
  // and the composition of the first table age starts at one adult.
  for (double q : d.AgeYearDemographicProfiles(1).storage()) EXPECT_DOUBLE_EQ(q, 0.01);
  EXPECT_EQ(d.CompositionRateTables(1)(1, 7), 1.0);
  EXPECT_DOUBLE_EQ(d.PartnershipRateTables(8)(5, 5), 0.5 * (170.0 + 240.0));
  EXPECT_DOUBLE_EQ(d.BirthRateTables(3)(5, 5), 350.0);
  EXPECT_GT(d.AgeYearDemographicProfiles(2)(1, 1), 1.0);
  for (double v : d.DecisionDemographicProfiles(3).storage()) EXPECT_EQ(v, 0.0);
}

TEST(CohortAllocate, FertilityJobTakesItsYearsFromTheBirthTables) {
  DriverFixture fx;
  TempRoot root;
  fx.t.job.settings.base_files_directory = root.path();
  fx.t.options().ModelOptions(31) = 1;
  OptionRecord& dem = fx.t.options().DemographicOptions;
  dem(4) = 3;  // women per cohort
  dem(7) = 1;  // one child group, snapshot at 2
  dem(9) = 2;
  fx.derive();
  EXPECT_TRUE(std::filesystem::exists(root.path() / "fert_probs.dat"));
  const DerivedParameters& d = fx.t.job.derived;
  EXPECT_EQ(d.first_table_year, 1993);
  EXPECT_EQ(d.first_series_year, 1997);
  EXPECT_EQ(d.last_series_year, 2011);
  EXPECT_FALSE(d.AgeYearDemographicProfiles(2).empty());
}

TEST(CohortAllocate, MortalityStopEndsTheLoad) {
  DriverFixture fx;
  fx.demog.last_row(2) = 29;
  fx.demog.fill([](int, int, int) { return 1.0; }, [](int, int, int) { return 1.0; });
  EXPECT_EQ(fatal_lines([&] { fx.derive(); }),
            (std::vector<std::string>{"must provide sufficient mortality probabilities",
                                      "for the entire simulated lifetime"}));
}

}  // namespace
