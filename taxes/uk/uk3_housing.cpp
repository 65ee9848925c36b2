/*
 * Sizes a unit's home from its dependants, reads the council tax for that size, and works out the
 * support paid towards rent and council tax. The bedroom count links the two calculators, since it
 * selects both the council tax row and the rent ceiling, so the bedroom step has to run first.
 * Support is paid in full below an income threshold and tapers above it.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "uk/uk3_rules.h"

namespace taxes {

void uk3_check_amount(double amount, const char* what) {
  if (amount < -0.00001) tax_fatal_stop({std::string("problem evaluating ") + what});
}

Bedrooms uk3_bedrooms_and_council_tax(const Uk3Parameters& p, const SharedInputBlock& in,
                                      int adults, int children, int pass) {
  // An empty dependant list falls back on the child count, in pass 1 only. Otherwise elements 0 to
  // 12 share rooms in pairs and 13 to 20 get one each: three sharers and one from the second group
  // give 1 + 1 + 1 = 3 bedrooms, the odd sharer adding none.
  double sharing = 0.0;
  double own_room = 0.0;
  if (in.dependants_a_sum(0, 20) < 0.1) {
    sharing = pass == 1 ? children : 0;
  } else {
    sharing = in.dependants_a_sum(0, 12);
    own_room = in.dependants_a_sum(13, 20);
  }
  Bedrooms b;
  // The dependant counts and the child count were checked on entry (0 to 100).
  b.count = round_half_away(own_room) + static_cast<int>(std::trunc(sharing * 0.5)) + 1;
  const int one_adult_row = b.count == 1 ? 81 : b.count == 2 ? 87 : b.count == 3 ? 93 : 97;
  b.council_tax = p.x(adults == 2 ? one_adult_row + 1 : one_adult_row, 1);
  if (checks_sign(p)) uk3_check_amount(b.council_tax, "council tax");
  return b;
}

HousingBenefit uk3_council_tax_and_housing_benefit(const Uk3Parameters& p,
                                                   const SharedInputBlock& in, double rent,
                                                   const Bedrooms& bedrooms, double childcare,
                                                   int adults, int children, int age,
                                                   int passport, double income, int pass) {
  // Here the child count replaces an empty list in every pass; the result only selects the
  // childcare cap below.
  const double d = in.dependants_a_sum(0, 20) < 0.5 ? children : in.dependants_a_sum(0, 14);
  const int n = bedrooms.count;
  const double maximum_rent = p.x(n == 1 ? 80 : n == 2 ? 86 : n == 3 ? 92 : 96, 1);
  HousingBenefit hb;
  // UK tax function 4 pays no housing benefit below its minimum age.
  const bool too_young = p.regime == 4 && age < round_code(p.x(112, 1), "a whole number in row 112 of column 1 of the tax schedule table");
  hb.eligible_rent = too_young ? 0.0 : std::min(rent, maximum_rent);

  const int h = children;
  double applicable = 0.0;
  if (pass == 1) {
    if (adults == 1) {
      applicable = h == 0 ? p.x(45, 1) : p.x(46, 1) + h * p.x(48, 1) + p.x(49, 1);
    } else {
      applicable = p.x(47, 1) + (h > 0 ? h * p.x(48, 1) + p.x(49, 1) : 0.0);
    }
  } else if (pass == 2 && age < p.qualifying_age_2) {
    applicable = (adults == 1 ? p.x(16, 2) : p.x(17, 2)) +
                 (h > 0 ? h * p.x(18, 2) + p.x(19, 2) : 0.0);
  } else {
    applicable = adults == 1 ? p.x(29, 3) : p.x(30, 3);
  }

  const int c1 = in.employment_code_1;
  const int highest = std::max(in.employment_code_1, in.employment_code_2);
  // The row 55 addition needs the full-time code when there are no children; with children any
  // positive employment code earns it.
  double disregard = 0.0;
  if (adults == 1 && h == 0) {
    disregard = p.x(52, 1) + (c1 == in.full_time_code ? p.x(55, 1) : 0.0);
  } else if (adults == 1) {
    disregard = p.x(54, 1) + (c1 > 0 ? p.x(55, 1) : 0.0);
  } else {
    const bool in_work = highest == in.full_time_code || (h > 0 && highest > 0);
    disregard = p.x(53, 1) + (in_work ? p.x(55, 1) : 0.0);
  }
  const double cap = d < 1.5 ? p.x(26, 1) : p.x(27, 1);
  const double threshold = disregard + std::min(childcare, cap) + applicable;

  const bool council_tax_benefit = p.x(51, 1) > 0.5;
  if (income < threshold || passport == 1) {
    hb.housing_benefit = hb.eligible_rent;
    hb.council_tax_benefit = council_tax_benefit ? bedrooms.council_tax : 0.0;
  } else {
    const double excess = income - threshold;
    // With eligible rent 100, a rate of 0.5 and an excess of 40, the benefit is 80. A result below
    // the minimum payment becomes 0, not the minimum.
    hb.housing_benefit = hb.eligible_rent - p.x(56, 1) * excess;
    if (hb.housing_benefit < p.x(60, 1)) hb.housing_benefit = 0.0;
    if (council_tax_benefit) {
      hb.council_tax_benefit = bedrooms.council_tax - p.x(57, 1) * excess;
      if (hb.council_tax_benefit < p.x(61, 1)) hb.council_tax_benefit = 0.0;
    }
  }
  // The age limit removes housing benefit only; council tax benefit stands.
  if (too_young) hb.housing_benefit = 0.0;
  uk3_check_amount(hb.housing_benefit, "housing benefit");
  uk3_check_amount(hb.council_tax_benefit, "council tax benefit");
  return hb;
}

}  // namespace taxes
