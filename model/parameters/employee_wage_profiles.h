#pragma once
// Log-wage level and variance profiles of twelve groups of employees (single
// or couple; all, non-graduates, graduates; private or public sector) from the
// employee-wage workbook and tables 1 to 12 of the public-employee workbook.

#include <array>

#include "core/arrays.h"
#include "parameters/age_year_block.h"
#include "parameters/profile_imputation.h"

void derive_employee_wage_profiles(const AgeYearBlockView& employee_block,
                                   const AgeYearBlockView& public_block, const ProfileFrame& frame,
                                   ImputationStatus& status,
                                   std::array<Array2<double>, 12>& EmployeeWageProfiles,
                                   std::array<Array2<double>, 12>& PublicEmployeeWageProfiles);
