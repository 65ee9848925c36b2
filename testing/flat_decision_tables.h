#pragma once
// The derived tables a decision reads, made flat for jobs built by hand:
// `years` series years from 1950 with a price index and wage levels of 1,
// financial factors of 1, a pension pot unit priced at 1, no committed
// expenditure, every adult staying in the first health state and no tax
// residuals, over the job's ages.

#include "core/job.h"

inline void set_flat_decision_tables(Job& job, int years = 100) {
  const int ages = job.settings.age_count;
  DerivedParameters& d = job.derived;
  d.first_series_year = 1950;
  d.last_series_year = 1950 + years - 1;
  for (int k : {6, 7, 8, 9}) {
    d.MacroYearSeries(k).resize(years);
    d.MacroYearSeries(k).fill(1.0);
  }
  job.settings.pension_scale_value = 1.0;
  d.FinancialYearTable.resize(years, 11);
  d.FinancialYearTable.fill(1.0);
  d.CommittedExpenditureBandFactors.resize(years, 7);
  d.HealthTransitionFirstTable.resize(ages, 1, 3, 3);
  for (int a = 1; a <= ages; ++a)
    for (int c = 1; c <= 3; ++c) d.HealthTransitionFirstTable(a, 1, c, 3) = 1.0;
  for (Array2<double>& r : d.TaxResidualProfiles) r.resize(ages, years);
}

// Flat family rates and wage profiles of `cohorts` birth cohorts: tables 1,
// 3 and 4 of the decision demographic profiles at 0.01, 0.1 and 0.05, table
// 17 at 1 and 18, 19 at 0; log-wage terms 0 and variances 0.01.
inline void set_flat_decision_profiles(Job& job, int cohorts) {
  const int ages = job.settings.age_count;
  DerivedParameters& d = job.derived;
  d.job_arrays_allocated = true;
  const double rates[] = {0.01, 0, 0.1, 0.05};
  for (int k : {1, 3, 4, 17, 18, 19}) {
    d.DecisionDemographicProfiles(k).resize(ages, cohorts);
    d.DecisionDemographicProfiles(k).fill(k <= 4 ? rates[k - 1] : k == 17 ? 1.0 : 0.0);
  }
  for (int k = 1; k <= 14; ++k) {
    d.DecisionWageFactors(k).resize(ages, cohorts);
    d.DecisionWageFactors(k).fill(0.0);
  }
  for (int k = 1; k <= 28; ++k) {
    d.DecisionWageProfiles(k).resize(ages, cohorts);
    d.DecisionWageProfiles(k).fill(k % 2 == 0 ? 0.01 : 0.0);
  }
}
