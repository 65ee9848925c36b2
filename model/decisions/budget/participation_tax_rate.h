#pragma once
// PART_TAX_RATE: how much of the earnings from taking up full-time work each
// adult of a benefit unit keeps. For each adult the unit's net income is
// computed with that adult not working and in full-time work, the other adult
// at the current employment code; the rate is one minus the gain in net
// income over the adult's full-time earnings. Keeps all working storage in
// locals: safe on the simulation's parallel threads.

#include <span>

#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"

struct ParticipationTaxRateInputs {
  int age = 0, year = 0, pension_age = 0;
  double liquid_wealth = 0.0, isa_balance = 0.0, isa_contribution = 0.0, wage_rate = 0.0;
  // An adult's earnings are this level times the adult's share of full-time work.
  double full_time_earnings = 0.0;
  double pension_income = 0.0, state_pension_income = 0.0;
  double wealth_return_factor = 1.0, housing_return_factor = 1.0;
  double borrowing_rate = 0.0, borrowing_rate_ceiling = 0.0;
  double employment1 = 0.0, employment2 = 0.0;  // current codes
  double education = 0.0, health1 = 1.0, health2 = 1.0, pension_status = 0.0;
  double adults = 1.0, children = 0.0;
  int ni_switch = 0;
  double other_income = 0.0;
  double takeup_draw = -1.0, ownership_draw = -1.0, mortgage_draw = 0.0;
  double self_employment = 0.0;
  std::span<const double> child_values_a, child_values_b;
  std::span<const int> child_ages;
  // Optional amounts of tax inputs 117 and 118 (with the pair flag).
  const double* element117_amount = nullptr;
  double* pair_flag = nullptr;
  const double* element118_amount = nullptr;
};

struct ParticipationTaxRates {
  double adult1 = 0.0;
  double adult2 = 0.0;  // 0 when not computed
  int tax_calls = 0;
};

// A full-time earnings level of 0 (or an adult whose full-time share is 0)
// gives that adult a rate of 0 rather than a division by zero.
// `routine` stands in for TAX_VARS in tests.
ParticipationTaxRates PART_TAX_RATE(const Job& job, const ParticipationTaxRateInputs& in,
                                    TaxVarsRoutine* routine = nullptr);
