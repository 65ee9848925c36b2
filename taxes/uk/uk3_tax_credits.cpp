/*
 * Computes in-work and child tax credits, a flat amount per child, and a means-tested top-up,
 * reading rates and limits from column 1 of the schedule table. The childcare element feeds the
 * maximum working credit, which is withdrawn against income before the child credit is. The top-up
 * starts from the credits' amounts before withdrawal, so the credit calculation has to run first
 * and hand over its result.
 */
#include <algorithm>

#include "uk/uk3_rules.h"

namespace taxes {

namespace {

// The share of the childcare cost of children within UK tax function 4's
// child limit: notional amounts of the children in age order, those beyond
// the limit in a second pool. With no child listed there is nothing to split.
double share_within_child_limit(const Uk3Parameters& p, const SharedInputBlock& in) {
  // The added half keeps the test clear of rounding: a limit of 2 compares against 2.5, so a third
  // child is the first one beyond it.
  const double limit = p.x(108, 1) + 0.5;
  double within = 0.0, beyond = 0.0, running = 0.0;
  for (int age = 0; age <= 14; ++age) {
    running += in.dependants_a(age);
    if (in.dependants_a(age) <= 0.5) continue;
    const double notional = age <= 4 ? 28.07 : 6.17;
    (running > limit ? beyond : within) += notional;
  }
  // Children aged 0, 5 and 6 with a limit of 2 give 34.24 / 40.41, about 0.847.
  return within + beyond > 0.0 ? within / (within + beyond) : 1.0;
}

// With a rate of 0.7, a cost of 200 and a cap of 100, regime 4 gives min(140, 100) = 100, the
// other regimes 0.7 x 100 = 70.
double childcare_element(const Uk3Parameters& p, const SharedInputBlock& in, double count) {
  if (p.regime != 4) {
    const double cap = count < 1.5 ? p.x(26, 1) : p.x(27, 1);
    return p.x(28, 1) * std::min(in.e[38], cap);
  }
  // Tax function 4 caps the element, not the cost.
  if (count < 1.5) return std::min(p.x(28, 1) * in.e[38], p.x(26, 1));
  double element = p.x(28, 1) * in.e[38];
  // The share is applied before the cap, so a large cost can still reach the full cap.
  if (count >= p.x(108, 1) + 0.5) element *= share_within_child_limit(p, in);
  return std::min(element, p.x(27, 1));
}

}  // namespace

TaxCredits uk3_working_and_child_tax_credit(const Uk3Parameters& p, const SharedInputBlock& in,
                                            int adults, int children, int age, double income,
                                            double disability_elements) {
  // Children listed by age take precedence over the plain count, which still decides the working
  // credit's conditions below.
  const bool listed = in.dependants_a_sum(0, 20) > 0.1;
  const double childcare_count = listed ? in.dependants_a_sum(0, 14) : children;
  const double credit_count = listed ? in.dependants_a_sum(0, 19) : children;

  TaxCredits r;
  r.childcare_element = childcare_element(p, in, childcare_count);
  r.elements = r.childcare_element + disability_elements;

  const int highest = std::max(in.employment_code_1, in.employment_code_2);
  const bool full_time = in.full_time_code == highest;
  const bool qualifies =
      full_time || (children >= 1 && highest > 0 && age >= round_code(p.x(34, 1), "a whole number in row 34 of column 1 of the tax schedule table"));
  // Stays 0 without entitlement; the child credit reads that as the sign to use its own threshold.
  double maximum = 0.0;
  double working = 0.0;
  const double t1 = p.x(29, 1), t2 = p.x(31, 1);
  if (qualifies) {
    maximum = r.elements + p.x(23, 1) + ((adults == 2 || children >= 1) ? p.x(24, 1) : 0.0) +
              (full_time ? p.x(25, 1) : 0.0);
    double tapered = maximum;
    if (income >= t2) {
      // The slice from t1 to t2 is withdrawn at the first rate and only the excess over t2 at the
      // second.
      tapered = maximum - (t2 - t1) * p.x(30, 1) - (income - t2) * p.x(32, 1);
    } else if (income >= t1) {
      tapered = maximum - (income - t1) * p.x(30, 1);
    }
    working = std::max(0.0, tapered);
  }

  double child = 0.0;
  if (credit_count > 0.0) {
    const double counted = p.regime == 4 ? std::min(p.x(109, 1), credit_count) : credit_count;
    r.maximum_child_credit = counted * p.x(38, 1) + p.x(36, 1);
    const double t0 = maximum > 0.0 ? t1 : p.x(39, 1);
    double tapered = r.maximum_child_credit;
    // Child credit is untouched while any working credit remains. After that both maxima are
    // tapered together, so income already used against the working credit is not charged twice:
    // 110 + 140 - (600 - 100) x 0.4 = 50.
    if (working <= 0.00001 && income >= t0) {
      const double t3 = p.x(41, 1);
      const double joint = r.maximum_child_credit + maximum;
      tapered = income < t3 ? joint - (income - t0) * p.x(40, 1)
                            : joint - (t3 - t0) * p.x(40, 1) - (income - t3) * p.x(42, 1);
    }
    child = std::max(0.0, tapered);
  }
  if (checks_sign(p)) {
    uk3_check_amount(child, "child tax credit");
    uk3_check_amount(working, "working tax credit");
  }
  // An award equal to the minimum is still paid. The maximum amounts in the result keep their
  // values even when nothing is paid.
  r.paid = p.x(33, 1) > working + child ? 0.0 : working + child;
  return r;
}

double uk3_child_flat_benefit(const Uk3Parameters& p, int children) {
  if (children < 1) return 0.0;
  return p.x(64, 1) + (children - 1) * p.x(65, 1);
}

bool uk3_top_up_applies(const Uk3Parameters& p, int year) {
  // Row 120 is read only when the switch in row 119 is on.
  return p.x(119, 1) > 0.5 && year >= round_code(p.x(120, 1), "a whole number in row 120 of column 1 of the tax schedule table");
}

double uk3_means_tested_top_up(const Uk3Parameters& p, const SharedInputBlock& in, int adults,
                               int children, double applicable_amount, double eligible_rent,
                               double mortgage, const TaxCredits& credits, double net_earnings,
                               double capital) {
  const bool housing_costs =
      (mortgage > 0.01 && applicable_amount > 0.01) || eligible_rent > 0.01;
  int row = 0;
  if (adults == 1) {
    row = children >= 1 ? 124 : 123;
  } else {
    row = children >= 1 ? 127 : 126;
  }
  // Rows seven further down hold the allowances for units with housing costs, for example 131
  // instead of 124 for a lone parent.
  const double work_allowance = p.x(housing_costs ? row + 7 : row, 1);
  const double disregard = adults == 1 ? p.x(114, 1) : p.x(115, 1);
  const double award = applicable_amount + eligible_rent + credits.maximum_child_credit +
                       credits.elements - (in.e[107] + in.e[108] + in.e[15] + in.e[16]) -
                       std::max(0.0, net_earnings - work_allowance) * p.x(121, 1) -
                       std::max(0.0, capital - disregard) * p.x(116, 1);
  const double standard = std::max(0.0, award);
  if (p.regime != 4) return standard;
  // Tax function 4's childcare variant for earners in a middle range.
  const double top_earnings = std::max(in.e[3], in.e[4]);
  if (in.e[38] > 0.1 && top_earnings > p.x(136, 1) && top_earnings < p.x(137, 1)) {
    // The childcare element is taken out of the already floored award, so a small award drops to 0
    // before the variant's own capped childcare amount is added.
    const double variant = std::max(0.0, standard - credits.childcare_element) +
                           std::min(p.x(138, 1) * in.e[38], children * p.x(139, 1));
    return std::max(standard, variant);
  }
  return standard;
}

}  // namespace taxes
