/*
 * Charges one adult's income tax and national insurance and records where the tax fell. Income is
 * reduced by a tapering personal allowance, and under regime 4 by part of the savings income,
 * before the band rates apply. Pension contributions then adjust the tax through policy rates,
 * with separate handling when nothing is taxable. National insurance is added last, so the final
 * sign check covers the total.
 */
#include <algorithm>

#include "uk/uk3_rules.h"
#include "uk/uk_national_insurance.h"

namespace taxes {

namespace {

struct Allowance {
  double amount = 0.0;
  double withdrawal_rate = 0.0;  // raises the marginal rate while the allowance tapers
};

Allowance withdrawn(double amount, double rate) {
  Allowance a;
  a.amount = std::max(0.0, amount);
  // Once the allowance is used up, further income no longer erodes it, so the marginal rate must
  // drop its taper part.
  a.withdrawal_rate = a.amount > 0.00001 ? rate : 0.0;
  return a;
}

Allowance personal_allowance(const Uk3Parameters& p, double income, int schedule) {
  const double A = p.x(6, schedule);
  const double L1 = p.x(7, schedule);
  if (income < L1) return {A, 0.0};
  if (schedule != 3) {
    const double taper = schedule == 1 ? p.x(14, 1) : p.x(8, 2);
    return withdrawn(A - (income - L1) * taper, taper);
  }
  // Schedule 3 tapers between L1 and L2, holds the allowance level up to L3, then tapers again.
  // With A = 10000, L1 = 20000, L2 = 24000 and t1 = 0.5, an income of 22000 leaves 9000, and the
  // level stretch keeps 8000.
  const double L2 = p.x(8, 3), L3 = p.x(10, 3);
  const double t1 = p.x(9, 3), t2 = p.x(11, 3);
  if (income < L2) return withdrawn(A - (income - L1) * t1, t1);
  if (income < L3) return {std::max(0.0, A - (L2 - L1) * t1), 0.0};
  return withdrawn(A - (L2 - L1) * t1 - (income - L3) * t2, t2);
}

// Employee national insurance, none under the pension-age schedule. With the
// rebate switch set the main band is charged at the rebated rate, also above
// the upper limit when contributions are not deducted.
double national_insurance(const Uk3Parameters& p, const PolicyView& policy,
                          const SharedInputBlock& in, double earnings, double contributions,
                          int schedule) {
  if (schedule == 3) return 0.0;
  NationalInsuranceRules rules;
  rules.lower = p.x(17, 1);
  rules.upper = p.x(18, 1);
  rules.main_rate = p.x(19, 1);
  rules.upper_rate = p.x(20, 1);
  rules.rebate = p.x(100, 1);
  rules.deduct_contributions = policy(23) > 0.5;
  return employee_national_insurance(rules, earnings, contributions, in.ni_rebate_switch != 0);
}

// UK tax function 4 deducts savings income in full at low taxable incomes,
// up to a cap in two middle ranges, and not at all from the top limit on.
double savings_deduction(const Uk3Parameters& p, double taxable, double savings) {
  // The limits are compared with taxable income before savings come off. The deduction can take it
  // below 0, which the caller treats as no taxable income.
  if (taxable < p.x(200, 1)) return savings;
  if (taxable < p.x(201, 1)) return std::min(savings, p.x(202, 1));
  if (taxable < p.x(203, 1)) return std::min(savings, p.x(204, 1));
  return 0.0;
}

}  // namespace

double uk3_income_tax_and_ni(const Uk3Parameters& p, const PolicyView& policy,
                             const SharedInputBlock& in, double income, double earnings,
                             double contributions, double excess_contributions, double savings,
                             int schedule, UkTaxRecord& record, double* marginal_rate) {
  record = UkTaxRecord{};
  const Allowance allowance = personal_allowance(p, income, schedule);
  double taxable = income - allowance.amount;
  if (p.regime == 4) taxable -= savings_deduction(p, taxable, savings);
  const double C = contributions;
  double f = policy(25) * C + policy(33) * excess_contributions;
  bool negative_allowed = false;
  if (marginal_rate != nullptr) *marginal_rate = 0.0;
  if (taxable < 0.00001) {
    // With no tax to set relief against, a positive policy(21) is paid out: contributions of 100
    // at 0.2 give -20, so the sign check has to be waived.
    if (policy(21) > 0.0) {
      f -= policy(21) * C;
      negative_allowed = true;
    } else if (policy(22) < 0.0) {
      f += -policy(22) * C;
    }
    record(1) = f;
  } else {
    const double lower[7] = {0.0, 0.0, p.x(9, 1), p.x(10, 1), p.x(102, 1), p.x(103, 1),
                             p.x(104, 1)};
    int band = 1;
    // The last limit reached wins, so the limits must ascend. With limits 0, 100 and 300, taxable
    // income of 250 pays 100 at the first rate and 150 at the second.
    for (int k = 2; k <= 6; ++k) {
      if (taxable >= lower[k]) band = k;
    }
    for (int k = 1; k < band; ++k) f += (lower[k + 1] - lower[k]) * p.rate[k];
    f += (taxable - lower[band]) * p.rate[band];
    // While the allowance tapers at 0.5, one more unit of income adds 1.5 to taxable income, so a
    // band rate of 0.4 becomes 0.6.
    const double marginal = p.rate[band] * (1.0 + allowance.withdrawal_rate);
    if (marginal_rate != nullptr) *marginal_rate = marginal;
    if (policy(21) > marginal) {
      f -= (policy(21) - marginal) * C;
    } else if (marginal > policy(22)) {
      // With a marginal rate of 0.4, policy(22) at 0.2 and contributions of 100, this adds 20. A
      // marginal rate from policy(21) up to policy(22) changes nothing.
      f += (marginal - policy(22)) * C;
    }
    record(band + 1) = f;
  }
  const double ni = national_insurance(p, policy, in, earnings, C, schedule);
  record(8) = ni;
  f += ni;
  if (f < -0.00001 && !negative_allowed && checks_sign(p)) {
    tax_fatal_stop({"problem evaluating taxes"});
  }
  return f;
}

}  // namespace taxes
