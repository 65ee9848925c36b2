#include "parameters/derive_parameters.h"

#include <gtest/gtest.h>

#include "parameters/parameters_testing.h"

namespace {

// The small job end to end: tables at ages 16-30 and years 2000-2004, every
// death rate 1000 per 100,000 and every other rate 10 x table number.
struct DriverFixture {
  TestJob t;
  DemographicFixture demog{16, 30, 2000, 2004};
  Array2<double> series{1, 1};
  Array2<double> health_first;
  Array3<double> health_second;

  DriverFixture() {
    set_small_frame(t.job);
    t.options().SimulationFrameOptions(13) = 0.8;
    t.options().PensionOptions(162) = 0.03;
    t.job.settings.earliest_pension_age = 25;
    auto rate = [](int, int, int table) { return table <= 2 ? 1000.0 : 10.0 * table; };
    demog.fill(rate, rate);
  }
  void derive() {
    const DerivationInputs inputs{demog.source(), {series, health_first, 0, 0, health_second, 0, 0},
                                  0};
    derive_parameters(t.job, inputs);
  }
};

TEST(DeriveParameters, SmallJobDerivesAndReleasesTheDerivationArrays) {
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
  // The cohort views read the blended tables along each cohort's diagonal.
  EXPECT_DOUBLE_EQ(d.DecisionDemographicProfiles(3)(4, 2), d.PartnershipRateTables(8)(8, 10));
  EXPECT_DOUBLE_EQ(d.DecisionDemographicProfiles(2)(1, 3), d.AgeYearDemographicProfiles(2)(1, 5));
  EXPECT_GT(d.AgeYearDemographicProfiles(2)(1, 1), 1.0);
}

TEST(DeriveParameters, FertilityJobKeepsTheDecisionSideEmpty) {
  DriverFixture fx;
  fx.t.options().ModelOptions(31) = 1;
  fx.derive();
  const DerivedParameters& d = fx.t.job.derived;
  EXPECT_EQ(d.first_table_year, 1993);
  for (double v : d.DecisionDemographicProfiles(3).storage()) EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(d.AgeYearDemographicProfiles(2).empty());
}

TEST(DeriveParameters, MortalityStopEndsTheLoad) {
  DriverFixture fx;
  fx.demog.last_row(2) = 29;
  fx.demog.fill([](int, int, int) { return 1.0; }, [](int, int, int) { return 1.0; });
  EXPECT_EQ(fatal_lines([&] { fx.derive(); }),
            (std::vector<std::string>{"must provide sufficient mortality probabilities",
                                      "for the entire simulated lifetime"}));
}

}  // namespace
