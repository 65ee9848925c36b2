/*
 * Sizes and frees the derived parameter arrays as two batches with different lifetimes. One call
 * allocates both from a set of axis counts and raises a flag for each; the derivation batch can
 * then go early while the job batch stays. A new allocation is accepted only when both flags are
 * down, so both release functions must run between two loads, in either order. The counts stay in
 * the structure after a release.
 */
#include "parameters/derived_parameters.h"

#include "core/fatal.h"

namespace {

// The extents are passed on as a pack, so the same helper sizes families of vectors and of
// matrices.
template <typename Family, typename... Extents>
void shape_all(Family& family, Extents... extents) {
  for (auto& table : family) table.resize(extents...);
}

template <typename Family>
void clear_all(Family& family) {
  for (auto& table : family) table.clear();
}

// Calls `f` on every job-lifetime array, so allocation and release cannot
// drift apart.
template <typename F>
void for_each_job_array(DerivedParameters& d, F&& f) {
  for (auto& t : d.PartnershipRateTables) f(t);
  for (auto& t : d.CompositionRateTables) f(t);
  for (auto& t : d.BirthRateTables) f(t);
  f(d.EducationTransitionProbabilities);
  f(d.EducationStateFactors);
  f(d.NonGraduateWageProfile);
  f(d.HealthWageProfile);
  for (auto& t : d.AgeYearDemographicProfiles) f(t);
  for (auto& t : d.FertilityProbabilities) f(t);
  LabourMarketRates& l = d.LabourMarketRateProfiles;
  // A braced list in a range-for needs one element type, hence three loops: these eight tables
  // have two axes, the next four have three, and the last four are vectors over age.
  for (auto* t : {&l.SecondFinancialUnemploymentRatesA, &l.FinancialUnemploymentRatesA,
                  &l.SecondFinancialUnemploymentRatesB, &l.FinancialUnemploymentRatesB,
                  &l.SecondNonGraduateAgeUnemploymentRates, &l.NonGraduateAgeUnemploymentRates,
                  &l.SecondHealthStateAgeUnemploymentRates, &l.HealthStateAgeUnemploymentRates})
    f(*t);
  for (auto* t : {&l.SecondNonGraduateUnemploymentRates, &l.NonGraduateUnemploymentRates,
                  &l.SecondHealthStateUnemploymentRates, &l.HealthStateUnemploymentRates})
    f(*t);
  for (auto* t : {&l.SecondFinancialAgeUnemploymentRatesA, &l.FinancialAgeUnemploymentRatesA,
                  &l.SecondFinancialAgeUnemploymentRatesB, &l.FinancialAgeUnemploymentRatesB})
    f(*t);
  for (auto& t : d.MacroYearSeries) f(t);
  for (auto& t : d.TaxResidualProfiles) f(t);
  for (auto& t : d.FinancialAgeYearProfiles) f(t);
  f(d.FinancialYearTable);
  f(d.HealthTransitionFirstTable);
  f(d.HealthTransitionSecondTable);
  for (auto& t : d.WageFactorProfiles) f(t);
  for (auto& t : d.EmployeeWageProfiles) f(t);
  for (auto& t : d.PublicEmployeeWageProfiles) f(t);
  for (auto& t : d.SelfEmployedWageProfiles) f(t);
  for (auto& t : d.YearWageFactors) f(t);
  for (auto& t : d.DecisionDemographicProfiles) f(t);
  for (auto& t : d.DecisionWageFactors) f(t);
  for (auto& t : d.DecisionWageProfiles) f(t);
  f(d.SelfEmploymentAgeSexParameters);
  f(d.CommittedExpenditureBandFactors);
}

}  // namespace

void allocate_derived_parameters(DerivedParameters& d, const DerivedParameterCounts& n) {
  // Either flag alone is enough to refuse. The test comes before the first write, so a refused
  // call leaves the counts and arrays of the earlier load as they were.
  if (d.derivation_arrays_allocated || d.job_arrays_allocated)
    internal_error("the derived parameters of the previous job load are still allocated");
  d.counts = n;
  const int TA = n.table_age_count, TY = n.table_year_count, SY = n.series_year_count;
  const int AGE = n.age_count, BC = n.birth_cohort_count, HS = n.health_state_count;
  const int G = n.child_group_count, CY = n.cohort_year_count;
  // One education state per non-graduate category plus the graduate state: four categories give ES
  // = 5 and a 5 x 5 x 2 transition table.
  const int NG = n.nongraduate_category_count, ES = NG + 1;

  d.pmort_all2.resize(TA, TY);
  shape_all(d.PartnershipRateLeadTables, TA, 2);
  shape_all(d.BirthRateLeadTables, TA, 2);

  shape_all(d.PartnershipRateTables, TA, TY);
  shape_all(d.CompositionRateTables, TA, TY);
  shape_all(d.BirthRateTables, TA, TY);
  d.EducationTransitionProbabilities.resize(ES, ES, 2);
  d.EducationStateFactors.resize(ES, 2);
  d.NonGraduateWageProfile.resize(AGE, NG, 2);
  d.HealthWageProfile.resize(AGE, HS, 2);
  shape_all(d.AgeYearDemographicProfiles, AGE, SY);
  // Tables 1 and 2 run over cohort entry years, 3 and 4 over birth cohorts, so a single shape_all
  // call cannot size this family.
  d.FertilityProbabilities(1).resize(G, CY, 5, 5);
  d.FertilityProbabilities(2).resize(G, CY, 5, 5);
  d.FertilityProbabilities(3).resize(G, BC, 5, 5);
  d.FertilityProbabilities(4).resize(G, BC, 5, 5);
  LabourMarketRates& l = d.LabourMarketRateProfiles;
  for (auto* t : {&l.SecondFinancialUnemploymentRatesA, &l.FinancialUnemploymentRatesA,
                  &l.SecondFinancialUnemploymentRatesB, &l.FinancialUnemploymentRatesB})
    t->resize(AGE, SY);
  for (auto* t : {&l.SecondNonGraduateUnemploymentRates, &l.NonGraduateUnemploymentRates})
    t->resize(AGE, SY, NG);
  for (auto* t : {&l.SecondHealthStateUnemploymentRates, &l.HealthStateUnemploymentRates})
    t->resize(AGE, SY, HS);
  for (auto* t : {&l.SecondFinancialAgeUnemploymentRatesA, &l.FinancialAgeUnemploymentRatesA,
                  &l.SecondFinancialAgeUnemploymentRatesB, &l.FinancialAgeUnemploymentRatesB})
    t->resize(AGE);
  for (auto* t : {&l.SecondNonGraduateAgeUnemploymentRates, &l.NonGraduateAgeUnemploymentRates})
    t->resize(AGE, NG);
  for (auto* t : {&l.SecondHealthStateAgeUnemploymentRates, &l.HealthStateAgeUnemploymentRates})
    t->resize(AGE, HS);
  shape_all(d.MacroYearSeries, SY);
  shape_all(d.TaxResidualProfiles, AGE, SY);
  shape_all(d.FinancialAgeYearProfiles, AGE, SY);
  d.FinancialYearTable.resize(SY, n.financial_series_count);
  d.HealthTransitionFirstTable.resize(AGE, HS, 3, 3);
  d.HealthTransitionSecondTable.resize(AGE, HS, HS, 2, 3);
  shape_all(d.WageFactorProfiles, AGE, SY);
  shape_all(d.EmployeeWageProfiles, AGE, SY);
  shape_all(d.PublicEmployeeWageProfiles, AGE, SY);
  shape_all(d.SelfEmployedWageProfiles, AGE, SY);
  shape_all(d.YearWageFactors, SY, 2);
  shape_all(d.DecisionDemographicProfiles, AGE, BC);
  shape_all(d.DecisionWageFactors, AGE, BC);
  shape_all(d.DecisionWageProfiles, AGE, BC);
  d.SelfEmploymentAgeSexParameters.resize(AGE, 2);
  d.CommittedExpenditureBandFactors.resize(SY, 7);

  // Raised only after the last resize has returned: if one of them throws, both flags stay false
  // and a later call sizes the arrays afresh.
  d.derivation_arrays_allocated = true;
  d.job_arrays_allocated = true;
}

// Leaves job_arrays_allocated as it is, so the job's tables stay readable and a new allocation is
// still refused.
void release_derivation_lifetime_arrays(DerivedParameters& d) {
  d.pmort_all2.clear();
  clear_all(d.PartnershipRateLeadTables);
  clear_all(d.BirthRateLeadTables);
  d.derivation_arrays_allocated = false;
}

// Does not touch the derivation batch: after a derivation that stopped midway,
// release_derivation_lifetime_arrays must run too before the next allocation. A job-lifetime array
// added to the structure is freed here only if for_each_job_array visits it.
void release_job_lifetime_arrays(DerivedParameters& d) {
  for_each_job_array(d, [](auto& table) { table.clear(); });
  d.job_arrays_allocated = false;
}
