#pragma once
#include "tax_views.h"

namespace taxes {

// The share of the age-banded pension income (input elements 15 and 16) that
// the regimes tax; the entry point adds the untaxed rest to net income.
inline double taxable_pension_share(int age, const PolicyView& policy) {
  if (age < round_code(policy(49), "an age limit in policy parameter 49")) return policy(47);
  if (age < round_code(policy(54), "an age limit in policy parameter 54")) return policy(52);
  return policy(57);
}

}  // namespace taxes
