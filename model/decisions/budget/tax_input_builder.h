#pragma once
// TAX_PREP: the 119-element tax input vector of one benefit unit in one year,
// in tax-base-year prices, with the unit's housing, childcare and committed
// costs. Reads job data only and keeps all working values local: safe on
// parallel threads.

#include <span>

#include "core/job.h"

inline constexpr int kTaxInputCount = 119;

// The unit's circumstances, in model-base-year prices; flows weekly, wealth
// stocks in weekly units (stock / 52).
struct TaxPrepArguments {
  int age = 0;          // of the reference adult
  int year = 0;         // calendar year
  int pension_age = 0;  // pensionable age of the reference adult
  double state_pension_addition_single = 0.0;
  double state_pension_addition_couple = 0.0;
  double liquid_wealth = 0.0;  // negative = debt
  double isa_balance = 0.0;
  double isa_contribution = 0.0;
  double wage_rate = 0.0;  // of adult 1, for the borrowing-rate rule
  double earnings1 = 0.0, earnings2 = 0.0;
  double pension_income = 0.0;  // in payment
  double state_pension_income = 0.0;
  double wealth_return_factor = 1.0;   // 1 + rate
  double housing_return_factor = 1.0;  // 1 + rate
  double borrowing_rate = 0.0, borrowing_rate_ceiling = 0.0;
  double employee_contribution1 = 0.0, employee_contribution2 = 0.0;  // schemes 1, 2
  double total_contribution1 = 0.0, total_contribution2 = 0.0;
  double employment1 = 0.0, employment2 = 0.0;  // employment codes
  double education = 0.0;                       // below 0.5: the lower education group
  double health1 = 1.0, health2 = 1.0;          // health states 1 to 10
  double pension_status = 0.0;
  double caring = 0.0;
  double adults = 1.0;  // 1 to 2; a fraction mixes the two
  double children = 0.0;
  int ni_switch = 0;
  int tax_residual_switch = 0;   // 1: add the tax residual
  double takeup_draw = -1.0;     // negative: no draw
  double ownership_draw = -1.0;  // 0 or more: a uniform draw; negative: keep the probability
  double mortgage_draw = 0.0;    // above 0.00001: a uniform draw
  double other_income = 0.0;     // counted by the means tests
  double self_employment = 0.0;
  // One entry per child group (at least child_group_count of each).
  std::span<const double> child_values_a;
  std::span<const double> child_values_b;
  std::span<const int> child_ages;
};

// The optional arguments: a null pointer is an argument not given.
struct TaxPrepOptional {
  double* housing_return_uncounted = nullptr;  // R (1 - h10) U
  double* housing_return_counted = nullptr;    // R h10 U
  double* gross_housing_value = nullptr;       // (H + D) U
  double* mortgage_debt = nullptr;             // D U V
  double* mortgage_cost = nullptr;             // M U V
  double* investment_income = nullptr;         // I1 + I2, model prices
  const double* element117_amount = nullptr;
  double* pair_flag = nullptr;  // in/out flag of elements 118 and 119
  const double* element118_amount = nullptr;
};

// Fills all `tax_inputs` (kTaxInputCount, every element not set is 0), the
// other committed expenditure (weekly, model prices) and the given optional
// outputs.
void TAX_PREP(const Job& job, const TaxPrepArguments& in, std::span<double> tax_inputs,
              double& other_committed, const TaxPrepOptional& optional = {});

// The number of employment options of one adult under the job's options.
int employment_option_count(const OptionRecord& employment_options);
