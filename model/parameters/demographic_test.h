#pragma once
// The demographic test: N units of every cohort of the job, each a single
// woman without children at the first table age, are followed year by year up
// to the last model age with the one-year household step (simulation tables),
// and the mean adults and mean children per unit by cohort and age are written
// to na_a.csv and nk_a.csv in the job directory. Then the program ends.

#include <cstdint>
#include <filesystem>

#include "core/arrays.h"
#include "core/run.h"
#include "parameters/household_year_step.h"

struct DemographicTestSetup {
  int units = 0;            // N
  int first_table_age = 0;  // age index 1
  int last_model_age = 0;   // NINT(ModelOptions element 7): the last age index
  int first_cohort_entry_year = 0;
  int last_cohort_entry_year = 0;
  int child_age_slots = 0;  // K
  std::uint64_t seed = 0;
};

// Cohort x age index (age first_table_age + j - 1).
struct DemographicTestTables {
  Array2<double> mean_adults;
  Array2<double> mean_children;
};

DemographicTestTables simulate_demographic_test(const DemographicTestSetup& setup,
                                                const HouseholdYearStep& step);

// The job directory; when none is set up yet (a first job that sets up no
// directories of its own) the job's folder under the root's simulations
// folder, created here.
std::filesystem::path demographic_test_directory(const Run& run, const std::string& job_name);

// na_a.csv and nk_a.csv, one line per cohort, one cell per age, no header; the
// means keep five significant digits.
void write_demographic_test_tables(const DemographicTestTables& tables,
                                   const std::filesystem::path& directory);

// Runs the test, writes its tables and ends the program with "completed
// demographic analysis" and the exit prompt.
[[noreturn]] void run_demographic_test_tables(const DemographicTestSetup& setup,
                                              const HouseholdYearStep& step,
                                              const std::filesystem::path& directory);
