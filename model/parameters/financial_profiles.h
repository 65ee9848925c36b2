#pragma once
// Working-lifetime profiles of the age-by-year block of the financial workbook
// (tables 12 to 29 of "FINANCIAL PARAMETERS.xls", block table k being
// workbook table 11 + k): unemployment rates by pair of tables with their
// age-only companions, employee wage factors, tax residuals and four
// age-by-year wage tables with the bounds of two of them.

#include <array>

#include "core/arrays.h"
#include "core/option_record.h"
#include "parameters/age_year_block.h"
#include "parameters/profile_imputation.h"

// The sixteen unemployment-rate tables, in the family's table order.
struct LabourMarketRates {
  Array2<double> SecondFinancialUnemploymentRatesA;      // 1: age x year
  Array2<double> FinancialUnemploymentRatesA;            // 2
  Array2<double> SecondFinancialUnemploymentRatesB;      // 3
  Array2<double> FinancialUnemploymentRatesB;            // 4
  Array3<double> SecondNonGraduateUnemploymentRates;     // 5: age x year x category
  Array3<double> NonGraduateUnemploymentRates;           // 6
  Array3<double> SecondHealthStateUnemploymentRates;     // 7: age x year x health state
  Array3<double> HealthStateUnemploymentRates;           // 8
  Vec1<double> SecondFinancialAgeUnemploymentRatesA;     // 9: age
  Vec1<double> FinancialAgeUnemploymentRatesA;           // 10
  Vec1<double> SecondFinancialAgeUnemploymentRatesB;     // 11
  Vec1<double> FinancialAgeUnemploymentRatesB;           // 12
  Array2<double> SecondNonGraduateAgeUnemploymentRates;  // 13: age x category
  Array2<double> NonGraduateAgeUnemploymentRates;        // 14
  Array2<double> SecondHealthStateAgeUnemploymentRates;  // 15: age x health state
  Array2<double> HealthStateAgeUnemploymentRates;        // 16

  void clear_values();  // every table to 0, shapes kept
};

struct FinancialProfileOutputs {
  LabourMarketRates* rates = nullptr;
  std::array<Array2<double>, 14>* WageFactorProfiles = nullptr;  // tables 1-6 written here
  std::array<Array2<double>, 2>* TaxResidualProfiles = nullptr;
  std::array<Array2<double>, 4>* FinancialAgeYearProfiles = nullptr;
  // First age, last age, first year, last year of table 15, then of table 17.
  std::array<int, 8>* FinancialAgeYearBounds = nullptr;
};

void derive_financial_profiles(const AgeYearBlockView& block, const ProfileFrame& frame,
                               const OptionRecord& EducationOptions,
                               const OptionRecord& EmploymentOptions, ImputationStatus& status,
                               const FinancialProfileOutputs& out);
