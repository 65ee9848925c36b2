// Italian taxes and benefits of one benefit unit: progressive income tax per
// adult with relief and four credits, a flat tax on interest, and the family
// allowance, pension supplement, social allowance and minimum-income top-up.

#include <algorithm>
#include <cmath>
#include <string>

#include "mixture_states.h"
#include "regimes.h"
#include "shared_inputs.h"
#include "tax_stop.h"
#include "taxable_pension_share.h"

namespace taxes {

namespace {

constexpr int kItalianRows = 126;

// Column 1 of the tax schedule table as the routine last loaded it on this
// thread, and the uprating factor of its money rows (input element 109).
struct ItalianParameters {
  double row[kItalianRows + 1] = {};
  double uprating = 1.0;
  double r(int n) const { return row[n]; }
  double money(int n) const { return row[n] * uprating; }
  // A switch is on when its whole part, truncated, is 1.
  bool on(int n) const { return std::trunc(row[n]) == 1.0; }
};

thread_local ItalianParameters thread_parameters;

// The thread's copy is reached through this one look-up, made once by each
// routine that holds it: the compiler would repeat a look-up of the
// thread_local at every use, which for a library loaded at run time is a call.
[[gnu::noinline]] ItalianParameters& italian_parameters() { return thread_parameters; }

void it_parameter_setup(const ScheduleView& x, SharedInputBlock& in, ItalianParameters& parameters) {
  in.e[23] *= in.e[111];
  for (int n = 1; n <= kItalianRows; ++n) parameters.row[n] = x(n, 1);
  parameters.uprating = in.e[109];
}

struct Adult {
  double income = 0.0;         // T: taxable income net of relieved contributions
  double base = 0.0;           // B: T without interest, taxed progressively
  double flat_tax = 0.0;       // F: tax on interest
  double relieved = 0.0;       // C: contributions within the relief limits
  double excess = 0.0;         // X: contributions above them
};

Adult adult_incomes(double earnings, double other, double relieved, double excess, double interest,
                    double taxed_pension, double interest_rate) {
  Adult a;
  a.relieved = relieved;
  a.excess = excess;
  a.income = earnings + other - relieved + interest + taxed_pension;
  a.base = a.income - interest;
  a.flat_tax = std::max(0.0, interest * interest_rate);
  return a;
}

// Progressive tax with relief on the contributions; returns the tax and the
// bracket reached (0 when the base is below 0.00001).
double progressive_tax(const ItalianParameters& p, const PolicyView& policy, const Adult& a,
                       int& bracket) {
  const double b = a.base;
  const double C = a.relieved;
  double t = policy(25) * C + policy(33) * a.excess;
  bracket = 0;
  if (b >= 0.00001) {
    double lower = 0.0;
    for (int k = 1; k <= 5; ++k) {
      const double upper = k <= 4 ? p.money(7 + k) : b;
      const double rate = p.r(12 + k);
      if (b <= upper || k == 5) {
        t += rate * (b - lower);
        bracket = k;
        break;
      }
      t += rate * (upper - lower);
      lower = upper;
    }
  }
  if (bracket > 0) {
    const double m = p.r(12 + bracket);
    if (m < policy(21)) {
      t -= (policy(21) - m) * C;
    } else if (m > policy(22)) {
      t += (m - policy(22)) * C;
    }
  } else if (policy(21) > 0.0) {
    t -= policy(21) * C;
  } else if (policy(22) < 0.0) {
    t += -policy(22) * C;
  }
  return t;
}

// Three-part taper from a maximum: the credit falls at q1 to L1, q2 to L2 and
// q3 to L3; a base below 0.00001 keeps the maximum.
double tapered_credit(double b, double maximum, double L1, double L2, double L3, double q1,
                      double q2, double q3) {
  double credit = maximum;
  if (b < 0.00001) {
    credit = maximum;
  } else if (b < L1) {
    credit = maximum - q1 * b;
  } else if (b < L2) {
    credit = maximum - q1 * L1 - q2 * (b - L1);
  } else {
    credit = maximum - q1 * L1 - q2 * (L2 - L1) - q3 * (std::min(b, L3) - L2);
  }
  return credit < 0.00001 ? 0.0 : credit;
}

double employment_credit(const ItalianParameters& p, const SharedInputBlock& in, int age, double b) {
  int first = 34;  // maximum row; limits follow at +1..+3, rates at +4..+6
  if (age < in.age_limit) {
    first = in.italian_schedule == 0 ? 34 : 43;
  } else {
    first = age < p.r(61) ? 52 : 62;
  }
  return tapered_credit(b, p.money(first), p.money(first + 1), p.money(first + 2),
                        p.money(first + 3), p.r(first + 4), p.r(first + 5), p.r(first + 6));
}

// Children aged up to row 23 of the table: the young-child count.
double young_children(const ItalianParameters& p, const SharedInputBlock& in) {
  const double limit = p.r(23);
  if (!(limit >= 0.0 && limit < 21.0)) {
    tax_fatal_stop({"Italian tax routine: row 23 of the tax schedule table holds " +
                        short_real(limit),
                    "the age limit of young children must lie between 0 and 20"});
  }
  double young = 0.0;
  for (int child_age = 0; child_age <= static_cast<int>(limit); ++child_age) {
    young += in.dependants_a(child_age);
  }
  return young;
}

double child_credit(const ItalianParameters& p, int adults, int children, double young, double b,
                    bool halved) {
  double young_amount = p.money(24);
  double older_amount = p.money(25);
  if (children > round_code(p.r(26), "a child count in row 26 of column 1 of the tax schedule table")) {
    young_amount += p.money(27);
    older_amount += p.money(27);
  }
  if (children == 0 && young == 0.0) return 0.0;
  const double divisor = p.money(29) + p.money(30) * children;
  if (divisor == 0.0) {
    tax_fatal_stop({"Italian tax routine: the child credit divisor (rows 29 and 30 of the tax "
                    "schedule table) is 0 for a unit with " + std::to_string(children) + " children",
                    "check tax parameters"});
  }
  const double D = divisor - b - p.money(28);
  double credit = (young * young_amount * D + (children - young) * older_amount * D) / divisor;
  if (halved || adults == 2) credit *= 0.5;
  return std::max(0.0, credit);
}

struct AdultResult {
  double after_tax = 0.0;  // A = T + C - tax after credits - F
  double tax = 0.0;        // tax after credits plus F
  int bracket = 0;
};

AdultResult taxed_adult(const ItalianParameters& p, const PolicyView& policy,
                        const SharedInputBlock& in, int age, int adults, int children,
                        double young, const Adult& self, const Adult* other, bool second_adult) {
  AdultResult r;
  if (!p.on(6)) {
    r.after_tax = self.income + self.relieved;
    return r;
  }
  const double t = progressive_tax(p, policy, self, r.bracket);
  const double b = self.base;
  double credits = 0.0;
  if (p.on(22)) credits += child_credit(p, adults, children, young, b, second_adult);
  if (p.on(32)) credits += employment_credit(p, in, age, b);
  if (p.on(70) && adults == 2 && other != nullptr && other->income < p.money(71)) {
    credits += tapered_credit(b, p.money(72), p.money(73), p.money(74), p.money(75), p.r(76),
                              p.r(77), p.r(78));
  }
  if (p.on(80)) {
    const double T = self.income;
    credits += std::max(0.0, p.r(81) * T + p.r(82) * T * T + p.r(83) * T * T * T +
                                 p.r(84) * T * T * T * T);
  }
  const double after_credits = std::max(0.0, t - std::min(credits, t));
  r.after_tax = self.income + self.relieved - after_credits - self.flat_tax;
  r.tax = after_credits + self.flat_tax;
  return r;
}

double family_allowance(const ItalianParameters& p, int adults, int children, double gross) {
  if (!p.on(86) || children < 1) return 0.0;
  const int first = adults == 2 ? 88 : 97;  // amounts, then threshold at +3, rates at +4..+6
  const int band = std::min(children, 3);
  const double amount = band < 3 ? p.money(first + band - 1) : children * p.money(first + 2);
  const double threshold = p.money(first + 3);
  const double rate = p.r(first + 3 + band);
  const double allowance = gross >= threshold ? amount - rate * (gross - threshold) : amount;
  return std::max(0.0, allowance);
}

double pension_supplement(const ItalianParameters& p, const SharedInputBlock& in, int age,
                          int adults, const Adult& a1, const Adult& a2) {
  if (!p.on(105) || age <= in.age_limit) return 0.0;
  const double maximum = p.money(106);
  const double factor = p.money(109);
  if (adults != 2) {
    const double counted = std::min(in.e[15] * factor + in.e[107], factor * maximum);
    return std::max(0.0, std::min(maximum, p.money(107) - (a1.income + a1.relieved - counted)));
  }
  const double counted =
      std::min((in.e[15] + in.e[16] + in.e[107] + in.e[108]) * factor, factor * maximum);
  const double joint = a1.income + a1.relieved + a2.income + a2.relieved;
  const double part1 = std::max(0.0, std::min(maximum, p.money(108) - (joint - counted)));
  const double part2 = std::max(0.0, std::min(maximum, p.money(108) - (joint + part1 - counted)));
  return part1 + part2;
}

}  // namespace

void it_tax_benefit_unit(const int& age, const int&, const int& parameter_count,
                         const double* policy_parameters, const int& table_rows,
                         const double* tax_schedule_table, double& net_income, double& cost1,
                         double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes) {
  const PolicyView policy{policy_parameters, parameter_count};
  SharedInputBlock& in = shared_input_block();
  net_income = cost1 = cost2 = cost3 = 0.0;
  benefits = BenefitVector{};
  for (int k = 1; k <= 8; ++k) taxes(k) = 0.0;
  ItalianParameters& parameters = italian_parameters();
  it_parameter_setup(ScheduleView{tax_schedule_table, table_rows}, in, parameters);
  const ItalianParameters& p = parameters;

  const double share = taxable_pension_share(age, policy);
  const Adult a1 = adult_incomes(in.e[3], in.e[107], in.e[11], in.e[13], in.investment_positive_1,
                                 in.e[15] * share, p.r(20));
  const Adult a2 = adult_incomes(in.e[4], in.e[108], in.e[12], in.e[14], in.investment_positive_2,
                                 in.e[16] * share, p.r(20));
  const double gross = a1.income + a2.income + in.e[11] + in.e[12];
  const double young = p.on(22) && p.on(6) ? young_children(p, in) : 0.0;

  const MixtureStates adult_mix = adult_states(in.e[19]);
  const MixtureStates child_mix = child_states(in.e[20]);
  for (int a = 0; a < adult_mix.count; ++a) {
    for (int c = 0; c < child_mix.count; ++c) {
      const int adults = adult_mix.value[a];
      const int children = child_mix.value[c];
      const bool couple = adults == 2;
      const AdultResult r1 =
          taxed_adult(p, policy, in, age, adults, children, young, a1, couple ? &a2 : nullptr, false);
      AdultResult r2;
      if (couple) r2 = taxed_adult(p, policy, in, age, adults, children, young, a2, &a1, true);

      const double allowance = family_allowance(p, adults, children, gross);
      const double supplement = pension_supplement(p, in, age, adults, a1, a2);
      double social = 0.0;
      if (p.on(111) && age > p.r(112)) {
        const double standard = couple ? p.money(115) : p.money(114);
        social = std::max(0.0, std::min(p.money(113), standard - (gross + supplement)));
      }
      const double received = allowance + supplement + social;
      double top_up = 0.0;
      if (p.on(124)) {
        const double guarantee = adults * p.money(126);
        const double resources = received + r1.after_tax + r2.after_tax;
        if (!(guarantee <= resources || guarantee <= (in.e[5] + in.e[6]) / 52.0)) {
          top_up = guarantee - resources;
        }
      }
      // Every contribution leaves net income once: relieved ones (11, 12) and
      // those above the relief limits (13, 14), for the adults of the state.
      double contributions = in.e[11] + in.e[13];
      if (couple) contributions += in.e[12] + in.e[14];

      const double weight = adult_mix.weight[a] * child_mix.weight[c];
      net_income += weight * (r1.after_tax + r2.after_tax + received + top_up - contributions);
      cost1 += weight * in.e[38];
      benefits(1) += weight * (received + top_up);
      taxes(r1.bracket + 1) += weight * r1.tax;
      if (couple) taxes(r2.bracket + 1) += weight * r2.tax;
    }
  }
}

}  // namespace taxes
