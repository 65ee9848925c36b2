/*
 * Checks the allocation and release of the derived parameter arrays on one small set of counts:
 * the shapes of sample tables, axes with no elements, and the order in which the two lifetimes are
 * released and allocated again. No rates are derived, so the tables hold nothing but their initial
 * zeros.
 */
#include "parameters/derived_parameters.h"

#include <gtest/gtest.h>

#include "core/fatal.h"

namespace {

// Ages (11), series years (15) and table years (19) differ, so a table sized with the wrong one of
// these axes shows up in its extents.
DerivedParameterCounts small_counts() {
  DerivedParameterCounts n;
  n.age_count = 11;
  n.birth_cohort_count = 3;
  n.health_state_count = 2;
  n.child_group_count = 2;
  n.table_age_count = 15;
  n.table_year_count = 19;
  n.series_year_count = 15;
  n.cohort_year_count = 5;
  n.nongraduate_category_count = 1;
  n.financial_series_count = 3;
  return n;
}

TEST(DerivedParameters, BatchShapesEveryFamilyZeroFilled) {
  DerivedParameters d;
  allocate_derived_parameters(d, small_counts());
  using E = std::array<Array2<double>::Index, 2>;
  EXPECT_EQ(d.pmort_all2.extents(), (E{15, 19}));
  EXPECT_EQ(d.PartnershipRateLeadTables(14).extents(), (E{15, 2}));
  EXPECT_EQ(d.BirthRateTables(10).extents(), (E{15, 19}));
  EXPECT_EQ(d.AgeYearDemographicProfiles(2).extents(), (E{11, 15}));
  EXPECT_EQ(d.DecisionWageProfiles(28).extents(), (E{11, 3}));
  EXPECT_EQ(d.YearWageFactors(8).extents(), (E{15, 2}));
  EXPECT_EQ(d.FinancialYearTable.extents(), (E{15, 3}));
  EXPECT_EQ(d.CommittedExpenditureBandFactors.extents(), (E{15, 7}));
  // One non-graduate category: two education states.
  EXPECT_EQ(d.EducationTransitionProbabilities.extents(), (std::array<std::int64_t, 3>{2, 2, 2}));
  EXPECT_EQ(d.NonGraduateWageProfile.extents(), (std::array<std::int64_t, 3>{11, 1, 2}));
  EXPECT_EQ(d.HealthTransitionSecondTable.extents(),
            (std::array<std::int64_t, 5>{11, 2, 2, 2, 3}));
  // Tables 1 and 4 differ in the second axis: 5 cohort entry years against 3 birth cohorts.
  EXPECT_EQ(d.FertilityProbabilities(1).extents(), (std::array<std::int64_t, 4>{2, 5, 5, 5}));
  EXPECT_EQ(d.FertilityProbabilities(4).extents(), (std::array<std::int64_t, 4>{2, 3, 5, 5}));
  EXPECT_EQ(d.LabourMarketRateProfiles.HealthStateUnemploymentRates.extents(),
            (std::array<std::int64_t, 3>{11, 15, 2}));
  EXPECT_EQ(d.LabourMarketRateProfiles.FinancialAgeUnemploymentRatesB.size(), 11);
  for (const auto& t : d.DecisionDemographicProfiles)
    for (double v : t.storage()) EXPECT_EQ(v, 0.0);
}

TEST(DerivedParameters, EmptyAxesGiveEmptyArrays) {
  DerivedParameterCounts n = small_counts();
  n.health_state_count = 0;
  // A negative count must act as an empty axis: extent 0, not -4.
  n.series_year_count = -4;  // last series year before the first
  DerivedParameters d;
  allocate_derived_parameters(d, n);
  EXPECT_EQ(d.HealthWageProfile.size(), 0);
  EXPECT_EQ(d.HealthTransitionFirstTable.size(), 0);
  EXPECT_EQ(d.MacroYearSeries(1).size(), 0);
  EXPECT_EQ(d.AgeYearDemographicProfiles(1).extent(2), 0);
  // Table ages and table years are untouched by the two emptied axes, so this table keeps its 285
  // cells.
  EXPECT_EQ(d.pmort_all2.size(), 15 * 19);
}

TEST(DerivedParameters, ReleasesByLifetimeAndRefusesASecondBatch) {
  DerivedParameters d;
  allocate_derived_parameters(d, small_counts());
  release_derivation_lifetime_arrays(d);
  EXPECT_FALSE(d.derivation_arrays_allocated);
  EXPECT_TRUE(d.pmort_all2.empty());
  EXPECT_TRUE(d.BirthRateLeadTables(1).empty());
  // The job's tables survive the first release at full size, which is what makes the next
  // allocation a fault.
  EXPECT_EQ(d.PartnershipRateTables(1).size(), 15 * 19);
  // Deriving again without releasing the job's arrays is a fault.
  EXPECT_THROW(allocate_derived_parameters(d, small_counts()), FatalStop);
  // With the derivation batch already gone, this lowers the second flag, and the same object can
  // be allocated again below.
  release_job_lifetime_arrays(d);
  EXPECT_TRUE(d.PartnershipRateTables(1).empty());
  EXPECT_TRUE(d.CommittedExpenditureBandFactors.empty());
  EXPECT_TRUE(d.LabourMarketRateProfiles.SecondHealthStateUnemploymentRates.empty());
  allocate_derived_parameters(d, small_counts());
  EXPECT_TRUE(d.job_arrays_allocated);
}

}  // namespace
