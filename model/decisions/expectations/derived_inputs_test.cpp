// The grid's and the expectations' inputs taken from the derived parameters
// of a job whose decision-side profiles have been derived.

#include <gtest/gtest.h>

#include "decisions/grid/axes_su.h"
#include "decisions/expectations/expectation_inputs.h"
#include "parameters/decision_profiles.h"
#include "parameters/parameters_testing.h"

namespace {

// Sources tagged by table, age and calendar year.
double tag(int table, int age, int year) { return 1e6 * table + 10000.0 * age + year; }

// Ages 20 to 30, cohorts born 1980, 1982, 1984, with the simulation-side
// wage factors and annuity factors tagged and the cohort views derived.
struct DerivedJob : DerivationFixture {
  // The tests read what derive_decision_profiles builds, so the option and the source tables are
  // filled in first and the derivation comes last. A test that needs different tags or options has
  // to derive again, because changing the sources afterwards would leave the cohort views as they
  // were.
  DerivedJob() : DerivationFixture(16, 30, 2000, 2004) {
    job().options.ModelOptions(19) = 1;  // fertility tables for the solution
    allocate();
    DerivedParameters& d = derived();
    // Row 1 of the tables tagged below stands for age 20, four years after age 16, hence an offset
    // of 4.
    d.table_age_offset = 20 - 16;
    // Row i is age 19 + i and column j is year 1999 + j, so row 6, column 8 of table 102 is age 25
    // in 2007 and holds 102,252,007. The tag spells out table, age and year, so a wrong row,
    // column or table shows up directly in a failed comparison.
    auto life = [](Array2<double>& a, int table) {
      for (int i = 1; i <= a.extent(1); ++i)
        for (int j = 1; j <= a.extent(2); ++j) a(i, j) = tag(table, 19 + i, 1999 + j);
    };
    // Wage factor tables get tags 401 to 414 and the two demographic tables 101 and 102; the
    // ranges do not overlap, so a value read from the wrong family of tables cannot match by
    // chance.
    for (int k = 1; k <= 14; ++k) life(d.WageFactorProfiles(k), 400 + k);
    for (int k = 1; k <= 2; ++k) life(d.AgeYearDemographicProfiles(k), 100 + k);
    derive_decision_profiles(job(), frame, d);
  }
};

// Both inputs must follow the diagonal of the first cohort: born in 1980, it is 20 in 2000 and 30
// in 2010, so each further age also moves one calendar year on. Reading a fixed year or a later
// cohort would change the last digits of the tag.
TEST(StateGridDerivedInputs, ReadTheFirstCohortsWageFactorsAndAnnuityFactor) {
  DerivedJob fx;
  struct {
    int take_up_age;
    double lump_sum_factor;
  } cases[] = {
      {25, tag(102, 25, 1980 + 25)},  // singles' employee factors, annuity factors
      {20, tag(102, 20, 2000)},       // the first model age
      {30, tag(102, 30, 2010)},       // the last
      {31, 0.0},                      // beyond the model's ages: never read
      {19, 0.0},
  };
  // One fixture serves the whole list because only the take-up age changes between cases; the wage
  // profile is checked again each time to show that it does not depend on that age.
  for (const auto& c : cases) {
    fx.job().settings.earliest_pension_age = c.take_up_age;
    const StateGridDerivedInputs in = state_grid_derived_inputs(fx.job());
    // Ages 20 to 30 inclusive make 11 entries, with age 20 at index 1.
    ASSERT_EQ(in.wage_age_profile.size(), 11);
    for (int age = 20; age <= 30; ++age)
      EXPECT_EQ(in.wage_age_profile(age - 19), tag(401, age, 1980 + age)) << age;
    EXPECT_EQ(in.pension_lump_sum_factor, c.lump_sum_factor) << c.take_up_age;
  }
}

// Nothing is derived for this job, so the grid inputs must still have their full length but hold
// zeros, and the table pointers must be null.
TEST(StateGridDerivedInputs, JobWithoutDerivedArraysGetsZeros) {
  TestJob t;
  set_small_frame(t.job);
  t.job.settings.earliest_pension_age = 25;
  const StateGridDerivedInputs in = state_grid_derived_inputs(t.job);
  ASSERT_EQ(in.wage_age_profile.size(), 11);
  for (double v : in.wage_age_profile.storage()) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(in.pension_lump_sum_factor, 0.0);
  const ExpectationDerivedTables tables = expectation_derived_tables_from_job(t.job);
  EXPECT_EQ(tables.expected_adults, nullptr);
  EXPECT_EQ(tables.couple_end_rate, nullptr);
  EXPECT_EQ(tables.unemployment_rate_profile, nullptr);
}

// Addresses are compared, not contents: the tables must be the job's own arrays and not copies.
// The numbering is easy to get wrong, since the single-to-couple rates sit at the odd members 3 to
// 15 and the couple-to-single rates at the even members 4 to 16.
TEST(ExpectationDerivedTables, PointAtTheJobsDerivedArrays) {
  DerivedJob fx;
  const DerivedParameters& d = fx.derived();
  const ExpectationDerivedTables t = expectation_derived_tables_from_job(fx.job());
  const auto& p = d.DecisionDemographicProfiles;
  struct {
    const Array2<double>* got;
    const Array2<double>* want;
    const char* name;
  } tables2[] = {
      {t.expected_adults, &p(17), "expected_adults"},
      {t.expected_children_single, &p(18), "expected_children_single"},
      {t.expected_children_couple, &p(19), "expected_children_couple"},
      {t.single_to_couple_rate_all, &p(3), "single_to_couple_rate_all"},
      {t.single_to_couple_rate_graduate, &p(5), "single_to_couple_rate_graduate"},
      {t.single_to_couple_rate_nongraduate, &p(7), "single_to_couple_rate_nongraduate"},
      {t.single_to_couple_rate_without_children, &p(9), "single_to_couple_rate_without_children"},
      {t.single_to_couple_rate_with_children, &p(11), "single_to_couple_rate_with_children"},
      {t.single_to_couple_rate_healthy, &p(13), "single_to_couple_rate_healthy"},
      {t.single_to_couple_rate_unhealthy, &p(15), "single_to_couple_rate_unhealthy"},
      {t.couple_to_single_rate_all, &p(4), "couple_to_single_rate_all"},
      {t.couple_to_single_rate_graduate, &p(6), "couple_to_single_rate_graduate"},
      {t.couple_to_single_rate_nongraduate, &p(8), "couple_to_single_rate_nongraduate"},
      {t.couple_to_single_rate_without_children, &p(10), "couple_to_single_rate_without_children"},
      {t.couple_to_single_rate_with_children, &p(12), "couple_to_single_rate_with_children"},
      {t.couple_to_single_rate_healthy, &p(14), "couple_to_single_rate_healthy"},
      {t.couple_to_single_rate_unhealthy, &p(16), "couple_to_single_rate_unhealthy"},
      {t.couple_end_rate, &p(1), "couple_end_rate"},
      {t.self_employment_age_sex_parameters, &d.SelfEmploymentAgeSexParameters, "self-employment"},
  };
  // The name is printed on failure because two differing addresses say nothing about which entry
  // is wrong.
  for (const auto& c : tables2) EXPECT_EQ(c.got, c.want) << c.name;

  const LabourMarketRates& u = d.LabourMarketRateProfiles;
  EXPECT_EQ(t.unemployment_rate_profile, &u.FinancialAgeUnemploymentRatesA);
  EXPECT_EQ(t.unemployment_rate_profile_2, &u.SecondFinancialAgeUnemploymentRatesA);
  EXPECT_EQ(t.unemployment_rate_graduate, &u.FinancialAgeUnemploymentRatesB);
  EXPECT_EQ(t.unemployment_rate_graduate_2, &u.SecondFinancialAgeUnemploymentRatesB);
  EXPECT_EQ(t.unemployment_rate_nongraduate, &u.NonGraduateAgeUnemploymentRates);
  EXPECT_EQ(t.unemployment_rate_nongraduate_2, &u.SecondNonGraduateAgeUnemploymentRates);
  EXPECT_EQ(t.non_graduate_wage_profile, &d.NonGraduateWageProfile);
  EXPECT_EQ(t.fertility_single, &d.FertilityProbabilities(3));
  EXPECT_EQ(t.fertility_couple, &d.FertilityProbabilities(4));
  // The expectation follows the job's own state, so this holds whether or not the health tables
  // were allocated: an empty array must come out as null, a filled one as its address.
  EXPECT_EQ(t.health_transition_table,
            d.HealthTransitionSecondTable.empty() ? nullptr : &d.HealthTransitionSecondTable);
  EXPECT_EQ(t.health_state_table,
            d.HealthTransitionFirstTable.empty() ? nullptr : &d.HealthTransitionFirstTable);
  // The wage levels of graduates and of the others, where the job has them.
  for (const auto& [series, member] : {std::pair{t.education_series_graduates, 9},
                                       std::pair{t.education_series_nongraduates, 8}})
    EXPECT_EQ(series,
              d.MacroYearSeries(member).empty() ? nullptr : &d.MacroYearSeries(member));

  // The couple's end rate reads the partner's death probability the cohort
  // born in 1982 meets at 25, in 2007.
  EXPECT_EQ(derived_table_value(t.couple_end_rate, "couple_end_rate", 6, 2), tag(101, 25, 2007));
}

}  // namespace
