#pragma once
// The last profiles of the working lifetime: the wage factors of public-sector
// employees (tables 13 to 18 of "PUBLIC EMPLOYEE PARAMETERS.xls"), and, when
// the job distinguishes them, unemployment rates and two wage parameters by
// non-graduate category ("NONGRADUATE PARAMETERS.xls") and by health state
// ("HEALTH PARAMETERS.xls").

#include <array>

#include "core/arrays.h"
#include "core/job_options.h"
#include "parameters/age_year_block.h"
#include "parameters/financial_profiles.h"
#include "parameters/profile_imputation.h"

struct LastProfileInputs {
  AgeYearBlockView public_block;        // tables 1-18, workbook numbering
  AgeYearBlockView non_graduate_block;  // tables 3-10 (table_offset 2), ten bound entries
  AgeTableView non_graduate_table2;     // 12 columns
  AgeYearBlockView health_block;        // tables 4-11 (table_offset 3), eleven bound entries
  AgeTableView health_table3;           // 12 columns
  int health_state_count = 0;
};

struct LastProfileOutputs {
  std::array<Array2<double>, 14>* WageFactorProfiles = nullptr;  // tables 7-12 written here
  LabourMarketRates* rates = nullptr;                // non-graduate and health-state tables
  Array3<double>* NonGraduateWageProfile = nullptr;  // age x category x 2
  Array3<double>* HealthWageProfile = nullptr;       // age x health state x 2
};

// Non-graduate category slots 1-4 switched on, in rising order; refuses
// switches whose count differs from the `category_count` the tables hold.
std::vector<int> used_nongraduate_slots(const OptionRecord& EducationOptions, int category_count);

void derive_public_employee_wage_factors(const LastProfileInputs& in, const ProfileFrame& frame,
                                         ImputationStatus& status, const LastProfileOutputs& out);
void derive_non_graduate_profiles(const LastProfileInputs& in, const ProfileFrame& frame,
                                  const JobOptions& options, ImputationStatus& status,
                                  const LastProfileOutputs& out);
void derive_health_state_profiles(const LastProfileInputs& in, const ProfileFrame& frame,
                                  const JobOptions& options, ImputationStatus& status,
                                  const LastProfileOutputs& out);
