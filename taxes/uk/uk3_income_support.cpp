/*
 * Works out three means-tested awards: income support, its pension-age form and employment support
 * allowance. Each builds an applicable amount from personal rates, premiums and capped housing
 * cost, then takes off income and a charge on capital above a disregard. The pass and the
 * qualifying age decide which table column and which rules apply. The pension form differs in
 * tapering the guarantee at one or two rates instead of deducting income in full.
 */
#include <algorithm>

#include "uk/uk3_rules.h"

namespace taxes {

namespace {

// Mortgage costs count up to the cap x(72,1) / 52 x(73,1).
double counted_housing_cost(const Uk3Parameters& p, double housing_cost) {
  // Row 72 was already divided by 52 when the parameters were loaded, so dividing again here would
  // shrink the cap.
  return std::min(housing_cost, p.x(72, 1) * p.x(73, 1));
}

double pension_rules(const Uk3Parameters& p, const SharedInputBlock& in, double premiums,
                     double housing, double income, double capital, int adults, int pass) {
  const double guarantee = (adults == 1 ? p.G1 : p.G2) + premiums + housing;
  const double disregard = adults == 1 ? p.x(39, 3) : p.x(40, 3);
  // The floor at 0 keeps capital under the disregard from lowering the counted income.
  const double counted = std::max(0.0, capital + in.e[27] - disregard) * p.x(41, 3) + income;
  const double withdrawal = p.x(24, 3);
  double threshold = adults == 1 ? p.S1 : p.S2;
  if (pass == 2) {
    // The income at which the guarantee is used up; with no withdrawal it is
    // never used up.
    if (withdrawal == 0.0) return std::max(0.0, guarantee);
    // At this income the first taper has brought the guarantee to exactly 0, so in pass 2 the
    // second rate has nothing left to reduce.
    threshold = guarantee / withdrawal;
  }
  if (threshold > counted) return std::max(0.0, guarantee - withdrawal * counted);
  // The two formulas meet at the threshold, so the award does not jump there. With a guarantee of
  // 200, rates of 0.4 and 0.6, a threshold of 150 and counted income of 250, the award is 200 - 60
  // - 60 = 80.
  return std::max(0.0, guarantee - withdrawal * threshold - (counted - threshold) * p.x(25, 3));
}

}  // namespace

MeansTestedAward uk3_income_support(const Uk3Parameters& p, const SharedInputBlock& in,
                                    double premiums, double housing_cost, double income,
                                    double capital, int adults, int children, int age,
                                    int pass) {
  const double housing = counted_housing_cost(p, housing_cost);
  MeansTestedAward r;
  if (pass == 1) {
    const double personal =
        adults == 2 ? p.x(71, 1) : (children > 0 ? p.x(70, 1) : p.x(69, 1));
    // Elements above 10 add nothing once the dependant list is in use. With an empty list each
    // child gets the row 76 amount.
    const double for_children =
        in.dependants_a_sum(0, 20) > 0.1
            ? p.x(75, 1) * in.dependants_a(0) + p.x(74, 1) * in.dependants_a_sum(1, 5) +
                  p.x(76, 1) * in.dependants_a_sum(6, 10)
            : p.x(76, 1) * children;
    r.applicable_amount = personal + for_children + premiums + housing;
    const double disregard = adults == 1 ? p.x(114, 1) : p.x(115, 1);
    r.amount = std::max(
        0.0, r.applicable_amount - income - std::max(0.0, capital + in.e[27] - disregard) * p.x(116, 1));
  } else if (pass == 2 && age < p.qualifying_age_2) {
    r.applicable_amount = (adults == 1 ? p.x(12, 2) : p.x(13, 2)) + premiums + housing;
    const double disregard = adults == 1 ? p.x(39, 2) : p.x(40, 2);
    r.amount = std::max(
        0.0, r.applicable_amount - income - std::max(0.0, capital + in.e[27] - disregard) * p.x(41, 2));
  } else {
    r.amount = pension_rules(p, in, premiums, housing, income, capital, adults, pass);
  }
  if (checks_sign(p)) uk3_check_amount(r.amount, "income support");
  return r;
}

MeansTestedAward uk3_employment_support_allowance(const Uk3Parameters& p,
                                                  const SharedInputBlock& in, int adults,
                                                  int health_1, int health_2,
                                                  double carer_premium,
                                                  double disability_premium,
                                                  double housing_cost, double income,
                                                  double capital) {
  MeansTestedAward r;
  // The higher of the two health codes decides both entitlement and the single component paid. The
  // second code counts even when `adults` is 1, so the caller must not pass a high one for an
  // absent adult.
  const int state = std::max(health_1, health_2);
  if (state < round_code(p.x(147, 1), "a whole number in row 147 of column 1 of the tax schedule table")) return r;
  const double personal = adults == 1 ? p.x(143, 1) : p.x(144, 1);
  const double component = state < round_code(p.x(149, 1), "a whole number in row 149 of column 1 of the tax schedule table") ? p.x(146, 1) : p.x(148, 1);
  r.applicable_amount = personal + component + carer_premium + disability_premium +
                        counted_housing_cost(p, housing_cost);
  const double disregard = adults == 1 ? p.x(151, 1) : p.x(152, 1);
  r.amount = std::max(
      0.0, r.applicable_amount - income - std::max(0.0, capital + in.e[27] - disregard) * p.x(153, 1));
  if (checks_sign(p)) uk3_check_amount(r.amount, "employment support allowance");
  return r;
}

}  // namespace taxes
