/*
 * Checks the cohort views by tagging each source cell with its table, age and year, then comparing
 * every decision value with the tag its cohort should meet at that age. The remaining tests cover
 * the rounding of birth years, the two options that skip work, and the stops for years and ages
 * outside the tables. The fixture fills the sources directly, so only derive_decision_profiles is
 * under test.
 */
#include "parameters/decision_profiles.h"

#include <gtest/gtest.h>

#include "parameters/parameters_testing.h"

namespace {

// Covers even spacing, a single cohort that ignores the last year, and a midpoint that falls on a
// half year.
TEST(DecisionProfiles, BirthYearsOfTheCohorts) {
  struct {
    double first, last, count;
    std::vector<int> years;
  } cases[] = {
      {1950, 1960, 3, {1950, 1955, 1960}},
      {1950, 1960, 1, {1950}},
      {1950, 1951, 3, {1950, 1951, 1951}},  // 1950.5 rounds away from zero
      {1980, 1984, 3, {1980, 1982, 1984}},
  };
  for (const auto& c : cases) {
    TestJob t;
    OptionRecord& sf = t.options().SimulationFrameOptions;
    sf(11) = c.first;
    sf(10) = c.last;
    sf(12) = c.count;
    // Cohorts count from 1 but the expected years from 0, hence the k - 1.
    for (int k = 1; k <= static_cast<int>(c.years.size()); ++k)
      EXPECT_EQ(cohort_birth_year(sf, k), c.years[static_cast<std::size_t>(k - 1)]);
  }
}

// Sources tagged by table, age and year: 1e6 x tag + 10000 x age + year.
double tag(int table, int age, int year) { return 1e6 * table + 10000.0 * age + year; }

// Sources are filled through two different index maps, because some tables start at the first
// model age and series year and others at earlier ages and years.
struct CohortFixture : DerivationFixture {
  CohortFixture() : DerivationFixture(16, 30, 2000, 2004) {
    // Switches on the fertility copy, which the diagonal test also checks.
    job().options.ModelOptions(19) = 1;
    allocate();
    DerivedParameters& d = derived();
    // The tables start at age 16 and the model at age 20, so model row 1 is table row 5.
    d.table_age_offset = 20 - 16;
    // Cell (1, 1) stands for age 20 in 2000.
    auto life = [&](Array2<double>& a, int table) {
      for (int i = 1; i <= a.extent(1); ++i)
        for (int c = 1; c <= a.extent(2); ++c) a(i, c) = tag(table, 19 + i, 1999 + c);
    };
    // Cell (1, 1) stands for age 16 in 1996, four rows and four columns ahead of the life-course
    // tables.
    auto by_table = [&](Array2<double>& a, int table) {
      for (int i = 1; i <= a.extent(1); ++i)
        for (int j = 1; j <= a.extent(2); ++j) a(i, j) = tag(table, 15 + i, 1995 + j);
    };
    for (int k = 1; k <= 2; ++k) life(d.AgeYearDemographicProfiles(k), 100 + k);
    for (int k = 1; k <= 14; ++k) by_table(d.PartnershipRateTables(k), 200 + k);
    for (int k = 1; k <= 3; ++k) by_table(d.CompositionRateTables(k), 300 + k);
    for (int k = 1; k <= 14; ++k) life(d.WageFactorProfiles(k), 400 + k);
    for (int k = 1; k <= 12; ++k) life(d.EmployeeWageProfiles(k), 500 + k);
    for (int k = 1; k <= 12; ++k) life(d.PublicEmployeeWageProfiles(k), 600 + k);
    for (int k = 1; k <= 4; ++k) life(d.SelfEmployedWageProfiles(k), 700 + k);
    for (int m = 1; m <= 2; ++m) {
      Array4<double>& p = d.FertilityProbabilities(m);
      // Fertility cells are numbered in storage order, which makes every cell within one table
      // distinct.
      for (std::size_t n = 0; n < p.storage().size(); ++n) p.storage()[n] = 1000.0 * m + n;
    }
  }
};

// Exact comparison works because the tags are whole numbers that a double holds exactly; table 101
// at age 20 in 2000 gives 101202000.
TEST(DecisionProfiles, EachCohortReadsItsOwnDiagonal) {
  CohortFixture fx;
  derive_decision_profiles(fx.job(), fx.frame, fx.derived());
  const DerivedParameters& d = fx.derived();
  const int birth_years[] = {1980, 1982, 1984};
  for (int c = 1; c <= 3; ++c) {
    const int b = birth_years[c - 1];
    for (int age = 20; age <= 30; ++age) {
      // The youngest cohort, born in 1984, reaches age 30 in 2014, so the loop touches the last
      // series year.
      const int i = age - 19, y = b + age;
      EXPECT_EQ(d.DecisionDemographicProfiles(1)(i, c), tag(101, age, y));
      EXPECT_EQ(d.DecisionDemographicProfiles(2)(i, c), tag(102, age, y));
      for (int j = 1; j <= 7; ++j) {
        EXPECT_EQ(d.DecisionDemographicProfiles(2 * j + 1)(i, c), tag(207 + j, age, y));
        EXPECT_EQ(d.DecisionDemographicProfiles(2 * j + 2)(i, c), tag(200 + j, age, y));
      }
      for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(d.DecisionDemographicProfiles(16 + k)(i, c), tag(300 + k, age, y));
      // Lists the expected source of each target in turn: targets 7 and 8 come from factors 13 and
      // 14, which shifts factors 7 to 12 up by two.
      const int factor_source[] = {1, 2, 3, 4, 5, 6, 13, 14, 7, 8, 9, 10, 11, 12};
      for (int k = 1; k <= 14; ++k)
        EXPECT_EQ(d.DecisionWageFactors(k)(i, c), tag(400 + factor_source[k - 1], age, y));
      // The expected order is written out here rather than shared with the code, so a change to
      // the mapping there makes this test fail.
      const int profile_source[] = {1, 2, 5, 6, 3, 4, 7, 8, 11, 12, 9, 10};
      for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(d.DecisionWageProfiles(k)(i, c), tag(500 + profile_source[k - 1], age, y));
        EXPECT_EQ(d.DecisionWageProfiles(12 + k)(i, c), tag(600 + profile_source[k - 1], age, y));
      }
      for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(d.DecisionWageProfiles(24 + k)(i, c), tag(700 + k, age, y));
    }
    // Fertility columns count birth years from the first: 1, 3, 5.
    for (int m = 1; m <= 2; ++m)
      for (int j = 1; j <= 5; ++j)
        for (int k = 1; k <= 5; ++k)
          EXPECT_EQ(d.FertilityProbabilities(m + 2)(1, c, j, k),
                    d.FertilityProbabilities(m)(1, 2 * c - 1, j, k));
  }
}

// Both options are tested exactly at 0.5. ModelOptions(19) must exceed it for the fertility copy
// to run, while ModelOptions(31) already stops the whole derivation at that value.
TEST(DecisionProfiles, SkippedForFertilityJobsAndWithoutChildren) {
  CohortFixture fx;
  fx.job().options.ModelOptions(19) = 0.5;
  derive_decision_profiles(fx.job(), fx.frame, fx.derived());
  for (double v : fx.derived().FertilityProbabilities(3).storage()) EXPECT_EQ(v, 0.0);
  // The wage profiles are still derived when only the fertility copy is skipped.
  EXPECT_NE(fx.derived().DecisionWageProfiles(1)(1, 1), 0.0);
  CohortFixture fy;
  fy.job().options.ModelOptions(31) = 0.5;
  derive_decision_profiles(fy.job(), fy.frame, fy.derived());
  EXPECT_EQ(fy.derived().DecisionWageProfiles(1)(1, 1), 0.0);
}

// The same cohort fails at two different points, depending on whether the fertility copy runs
// before the age loop.
TEST(DecisionProfiles, CohortBeyondTheSeriesYearsStops) {
  CohortFixture fx;
  // Birth years 1980, 1985, 1990 against series years up to 2014.
  fx.job().options.SimulationFrameOptions(10) = 1990;
  // Birth year 1985 needs fertility column 6, past the five stored for 1980 to 1984, so the stop
  // comes before any age is read and names the first model age.
  auto lines = fatal_lines([&] { derive_decision_profiles(fx.job(), fx.frame, fx.derived()); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the cohort born in 1985 reaches age 20 in 2005,");
  EXPECT_EQ(lines[1], "outside the years of the fertility probabilities - check the birth years of "
                      "the simulated cohorts");
  // Without the fertility copy, cohort 1985 gets through ages 20 to 29 and stops at 30, because
  // 2015 would be column 16 of 15.
  fx.job().options.ModelOptions(19) = 0;
  lines = fatal_lines([&] { derive_decision_profiles(fx.job(), fx.frame, fx.derived()); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the cohort born in 1985 reaches age 30 in 2015,");
}

// An age the tables do not reach is named as an age, not as a year.
TEST(DecisionProfiles, AnAgeBeyondTheTablesIsNamedAsAnAge) {
  // The first cohort already fails: age 25 needs row 6 of a profile cut to five rows, while 2005
  // lies within the series years, so the message has to name the ages.
  CohortFixture fx;
  Array2<double>& profile = fx.derived().AgeYearDemographicProfiles(1);
  profile.resize(5, profile.extent(2));  // ages 20 to 24 only
  const auto lines =
      fatal_lines([&] { derive_decision_profiles(fx.job(), fx.frame, fx.derived()); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the cohort born in 1980 reaches age 25 in 2005,");
  EXPECT_EQ(lines[1], "outside the ages of the age-by-year parameter tables - check the ages of "
                      "the model and of the tables");
}

}  // namespace
