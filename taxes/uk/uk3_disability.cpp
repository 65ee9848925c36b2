/*
 * Works out the carer and disability amounts of one state of the unit. Health states are ordered
 * numbers compared with thresholds held in the schedule table, and money comes from the same
 * table. The allowances feed the benefit amounts, while the premiums and credit elements returned
 * beside them feed the means tests.
 */
#include <algorithm>

#include "uk/uk3_rules.h"

namespace taxes {

namespace {

// The upper limit is a cliff, tested before the taper. With 60 in full, limits 100 and 150 and a
// rate of 0.5, earnings of 120 leave 50, while 150 leaves 0 although the taper alone would give
// 35.
double carer_amount(const Uk3Parameters& p, double earnings) {
  const double full = p.x(191, 1), lower = p.x(192, 1), upper = p.x(194, 1);
  if (earnings >= upper) return 0.0;
  if (earnings > lower) return std::max(0.0, full - (earnings - lower) * p.x(193, 1));
  return full;
}

}  // namespace

CarersAllowance uk3_carers_allowance(const Uk3Parameters& p, const SharedInputBlock& in,
                                     int adults) {
  CarersAllowance r;
  if (in.e[83] > 0.5) r.allowance += carer_amount(p, in.e[3]);
  if (adults == 2 && in.e[84] > 0.5) r.allowance += carer_amount(p, in.e[4]);
  if (checks_sign(p)) uk3_check_amount(r.allowance, "carers allowance");
  // The premium is the full premium's share that the allowance is of the full
  // allowance; a reform with no allowance has no premium.
  const double full = p.x(191, 1);
  // Half the full allowance brings half the premium; for a couple who both receive it in full the
  // share is 2.
  r.carer_premium = full != 0.0 ? p.x(196, 1) * r.allowance / full : 0.0;
  return r;
}

DisabilityAllowance uk3_disability_living_allowance(const Uk3Parameters& p,
                                                    const SharedInputBlock& in, int adults,
                                                    int health_1, int health_2) {
  const int k1 = round_code(p.x(159, 1), "a whole number in row 159 of column 1 of the tax schedule table");
  const int k2 = round_code(p.x(161, 1), "a whole number in row 161 of column 1 of the tax schedule table");
  const double element_1 = p.x(170, 1), element_2 = p.x(171, 1);
  auto elements_of = [&](int state) {
    // The elements add up: a state that reaches both thresholds gets both.
    return (state >= k1 ? element_1 : 0.0) + (state >= k2 ? element_2 : 0.0);
  };
  DisabilityAllowance r;
  if (p.D[health_1] > 0.01) {
    r.allowance = p.D[health_1];
    r.tax_credit_elements = elements_of(health_1);
  }
  if (adults == 2 && p.D[health_2] > 0.01) {
    r.allowance += p.D[health_2];
    r.tax_credit_elements += elements_of(health_2);
  }
  constexpr int kChildState = 3;
  int child_marker = 1;
  for (int child = 0; child < in.dependants_b_above_half; ++child) {
    // Set before the amount is tested, so a child counts towards the premium below even when state
    // 3 pays nothing.
    child_marker = kChildState;
    if (p.D[kChildState] > 0.01) {
      r.allowance += p.D[kChildState];
      r.tax_credit_elements += elements_of(kChildState);
    }
  }
  if (checks_sign(p)) uk3_check_amount(r.allowance, "disablity living allowance");
  if (std::max({health_1, health_2, child_marker}) >= k2) {
    if (adults == 1) {
      r.disability_premium = p.x(174, 1);
    } else {
      // The couple's extra amount needs both adults at k1 or above, hence the smaller of the two
      // states.
      r.disability_premium = p.x(175, 1) + (std::min(health_1, health_2) >= k1 ? p.x(177, 1) : 0.0);
    }
  }
  return r;
}

double uk3_attendance_allowance(const Uk3Parameters& p, int adults, int health_1, int health_2) {
  auto amount = [&p](int state) {
    // The row 184 threshold is tested first, so a state that meets both gets row 183 and not the
    // two amounts together.
    if (state >= round_code(p.x(184, 1), "a whole number in row 184 of column 1 of the tax schedule table")) return p.x(183, 1);
    if (state >= round_code(p.x(182, 1), "a whole number in row 182 of column 1 of the tax schedule table")) return p.x(181, 1);
    return 0.0;
  };
  double allowance = amount(health_1);
  if (adults == 2) allowance += amount(health_2);
  if (checks_sign(p)) uk3_check_amount(allowance, "attendance allowance");
  return allowance;
}

}  // namespace taxes
