#pragma once
// The fertility phase of the parameter derivation: which of the three ways the
// job gets its fertility probabilities, and the expected adults by table age
// and year that come with them.
//  - Children not modelled and no fertility preparation (ModelOptions elements
//    19 and 31 below 0.5): the probabilities are zero, the expected adults
//    come from the recursion.
//  - A fertility-preparation job (element 31 above 0.5), or a job whose
//    demographic settings (DemographicOptions elements 6 to 2G + 9) differ
//    from those the cache was made with (InnovationOptions, same elements, by
//    more than 0.1): the Monte Carlo computation; a preparation job writes the
//    cache, an ordinary job (element 31 below 0.5) takes its cohorts.
//  - Otherwise the cache is read and its cohorts mapped onto the job's.
// Element 31 at exactly 0.5 computes or reads but fills no probabilities.

#include <cstdint>
#include <filesystem>

#include "core/arrays.h"
#include "core/console.h"
#include "core/job_options.h"
#include "parameters/household_year_step.h"

// The table ages and years of the derivation that the phase reads.
struct FertilityPhaseFrame {
  int first_table_age = 0;
  int last_birth_table_age = 0;
  int first_table_year = 0;
  int first_cohort_entry_year = 0;
  int last_cohort_entry_year = 0;
  int stored_first_cohort_year = 0;
  int stored_last_cohort_year = 0;
  int demographic_test_units = 0;
  int child_age_slots = 0;
};

struct FertilityPhaseTables {
  const Array2<double>& marriage;        // rate of all singles, table age x table year
  const Array2<double>& separation;      // rate of all couples
  const Array2<double>& pmort;           // the partner's death probability
  Array2<double>& expected_adults;       // row 1 given
  Array4<double>& probabilities_single;  // child group x cohort entry year x 5 x 5
  Array4<double>& probabilities_couple;
  Array4<double>& cache_single;  // child group x cohort x 5 x 5, shaped here
  Array4<double>& cache_couple;
};

bool demographic_settings_differ(const JobOptions& options);

void run_fertility_phase(const JobOptions& options, Console& console,
                         const std::filesystem::path& base_files_directory,
                         const FertilityPhaseFrame& frame, FertilityPhaseTables tables,
                         const HouseholdYearStep& step, std::uint64_t seed);
