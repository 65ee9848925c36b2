#pragma once
// UK tax function 2: the parameter values of one call, money already uprated
// (·p by input element 109, ·w by 111, ·h by 112), and the income tax and
// National Insurance of one adult.

#include "shared_inputs.h"
#include "tax_views.h"

namespace taxes::uk2 {

struct Uk2Parameters {
  ScheduleView table;
  PolicyView policy;
  double p = 1, w = 1, h = 1;  // uprating factors of input elements 109, 111, 112
  int second_pass_age = 999;
  int pension_credit_age = 999;
  double rate[7] = {};  // income tax rates R1-R6
  double state_pension_single = 0, state_pension_couple = 0;
  double guarantee_single = 0, threshold_single = 0;
  double guarantee_couple = 0, threshold_couple = 0;

  double c1(int r) const { return table(r, 1); }
  double c2(int r) const { return table(r, 2); }
  double c3(int r) const { return table(r, 3); }
};

// Uprates element 23 of the block in place and fills the call's values.
Uk2Parameters uk2_parameter_setup(int age, int year, int table_rows, const double* table,
                                  int parameter_count, const double* parameters,
                                  SharedInputBlock& block);

struct Uk2Tax {
  double total = 0;     // income tax plus National Insurance
  double marginal = 0;  // marginal income tax rate
};

// Adds the adult's income tax to the element of the band its taxable income
// reaches (1 below the allowance) and National Insurance to element 8 of
// `record` (elements 1-8, element 0 unused), which it clears first.
Uk2Tax uk2_income_tax_and_ni(const Uk2Parameters& par, const SharedInputBlock& block,
                             double taxable, double earnings, double within, double above,
                             int schedule, double (&record)[9]);

}  // namespace taxes::uk2
