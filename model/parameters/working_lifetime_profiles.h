#pragma once
// The working-lifetime profile phase in its fixed order: the financial
// workbook's profiles, the self-employment profiles, the employee and
// public-employee wage profiles, the public-employee wage factors, then the
// non-graduate and the health-state profiles where the job distinguishes
// them. Each step records its fills in the one ImputationStatus that the
// report reads after the phase.

#include <array>

#include "core/job_options.h"
#include "parameters/age_year_block.h"
#include "parameters/financial_profiles.h"
#include "parameters/profile_imputation.h"
#include "parameters/public_employee_and_health_profiles.h"

struct WorkingLifetimeInputs {
  AgeYearBlockView financial_block;        // financial tables 12-29 (table_offset 11)
  AgeYearBlockView self_employment_block;  // 7 tables
  AgeYearBlockView employee_block;         // 12 tables
  LastProfileInputs last;                  // public-employee, non-graduate, health
};

struct WorkingLifetimeOutputs {
  LabourMarketRates* rates = nullptr;
  std::array<Array2<double>, 14>* WageFactorProfiles = nullptr;
  std::array<Array2<double>, 2>* TaxResidualProfiles = nullptr;
  std::array<Array2<double>, 4>* FinancialAgeYearProfiles = nullptr;
  std::array<int, 8>* FinancialAgeYearBounds = nullptr;
  Array2<double>* SelfEmploymentAgeSexParameters = nullptr;
  std::array<Array2<double>, 4>* SelfEmployedWageProfiles = nullptr;
  std::array<Array2<double>, 12>* EmployeeWageProfiles = nullptr;
  std::array<Array2<double>, 12>* PublicEmployeeWageProfiles = nullptr;
  Array3<double>* NonGraduateWageProfile = nullptr;
  Array3<double>* HealthWageProfile = nullptr;
};

void derive_working_lifetime_profiles(const WorkingLifetimeInputs& in, const ProfileFrame& frame,
                                      const JobOptions& options, ImputationStatus& status,
                                      const WorkingLifetimeOutputs& out);
