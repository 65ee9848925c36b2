#pragma once
// Profiles of the self-employment workbook ("SELF EMPLOYMENT PARAMETERS.xls"):
// two by-age parameters over the whole life course (table 1), the wage factors
// of self-employed singles and couples (tables 2, 3) and their log-wage level
// and variance profiles (tables 4 to 7, projected as the employee profiles
// but without the variance test).

#include <array>

#include "core/arrays.h"
#include "core/option_record.h"
#include "parameters/age_year_block.h"
#include "parameters/profile_imputation.h"

struct SelfEmploymentOutputs {
  Array2<double>* SelfEmploymentAgeSexParameters = nullptr;      // age x 2
  std::array<Array2<double>, 14>* WageFactorProfiles = nullptr;  // tables 13, 14 written here
  std::array<Array2<double>, 4>* SelfEmployedWageProfiles = nullptr;
};

void derive_self_employment_profiles(const AgeYearBlockView& block, const ProfileFrame& frame,
                                     const OptionRecord& ModelOptions, ImputationStatus& status,
                                     const SelfEmploymentOutputs& out);
