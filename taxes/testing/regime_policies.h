#pragma once
// Every regime of the library with a policy vector and tax schedule table on
// which its routine runs a random sound unit to the end: the illustrative UK
// values with the country and tax function codes of the regime.

#include "uk/uk56_example_units.h"

namespace taxes_testing {

struct Regime {
  const char* name;
  double country;
  double tax_function;
};

inline constexpr Regime kRegimes[] = {{"UK 1", 1, 1}, {"UK 2", 1, 2}, {"UK 3", 1, 3},
                                      {"UK 4", 1, 4}, {"UK 5", 1, 5}, {"UK 6", 1, 6},
                                      {"Australia", 2, 1}, {"Ireland", 3, 1}, {"Italy", 4, 1}};

inline taxes_examples::PolicySet policy_of(const Regime& r) {
  taxes_examples::PolicySet p = taxes_examples::example_policy(r.tax_function);
  p.P(8) = r.country;
  if (r.country == 2) p.P(66) = 0.1;  // the placeholder's net income: the deduction alone
  if (r.country == 4) {
    p.T(23, 1) = 5;     // the young-child age limit lies within 0 to 20
    p.T(29, 1) = 1000;  // the child credit divisor is not 0
  }
  return p;
}

}  // namespace taxes_testing
