/*
 * Answers the cohort pension-age query from a job's own options.
 */
#include "population/store_services.h"

#include "numerics/age_year_pension_ages.h"

CohortPensionAgeQuery cohort_pension_ages_of(const Job& job) {
  // The job is held by reference, so it must outlive the query returned here.
  return [&job](int age_idx, double cohort_position) {
    CohortPensionAge at;
    AgeYearOptionalOutputs outputs;
    outputs.state_pension_age = &at.pension_age;
    outputs.state_pension_age_rule = &at.pension_age_rule;
    derive_age_year_and_pension_ages(job, age_idx, cohort_position, at.age, at.year, outputs);
    return at;
  };
}
