// Irish taxes and benefits of one benefit unit: income tax with exemption
// limits and marginal relief, social insurance and two levies per adult, the
// means-tested, one-parent and in-work family payments, child benefit and a
// small supplement; at pension age the state pension and its addition.

#include <algorithm>
#include <cmath>

#include "ireland/ie_parameters.h"
#include "mixture_states.h"
#include "regimes.h"
#include "shared_inputs.h"
#include "taxable_pension_share.h"

namespace taxes {

// Tax on the part of an income above a threshold, in three bands. Offered
// alongside the routine for reforms that levy a banded charge.
double ie_three_band_excess_tax(double income, double threshold, double limit1, double limit2,
                                double rate1, double rate2, double rate3) {
  if (income < threshold) return 0.0;
  if (income < limit1) return (income - threshold) * rate1;
  if (income < limit2) return (limit1 - threshold) * rate1 + (income - limit1) * rate2;
  return (limit1 - threshold) * rate1 + (limit2 - limit1) * rate2 + (income - limit2) * rate3;
}

namespace {

struct IncomeTax {
  double tax = 0.0;
  double marginal_rate = 0.0;
};

// Yearly income tax with exemption limit X, standard band B and credits C:
// nothing below the limit, then the smaller of the net tax and the marginal
// relief (I - X) m.
IncomeTax ie_income_tax(const IrishParameters& p, double income, double exemption, double band,
                        double credits) {
  IncomeTax r;
  if (income < exemption) return r;
  double gross = 0.0;
  if (income <= band) {
    gross = p.t1 * income;
    r.marginal_rate = p.t1;
  } else {
    gross = p.t1 * band + p.t2 * (income - band);
    r.marginal_rate = p.t2;
  }
  double net = gross - credits;
  if (gross <= credits) {
    net = 0.0;
    r.marginal_rate = 0.0;
  }
  const double relief = (income - exemption) * p.m;
  if (relief < net) {
    r.tax = relief;
    r.marginal_rate = p.m;
  } else {
    r.tax = net;
  }
  return r;
}

double exemption_limit(const IrishParameters& p, int children, double base) {
  return std::min(children, 2) * p.XC1 + base + std::max(children - 2, 0) * p.XC2;
}

// Yearly social insurance on earnings E; above Qmax the offset tapers away.
double social_insurance(const IrishParameters& p, double earnings) {
  if (earnings <= p.Qmin) return 0.0;
  if (earnings < p.Qmax) return (earnings - p.Q) * p.q;
  if (earnings <= 0.0) return 0.0;  // only when a reform sets Qmax <= Qmin <= 0
  return (p.Qmax - p.Qmax * p.Q / earnings) * p.q;
}

double first_levy(const IrishParameters& p, double income) {
  constexpr double kCap = 9999999.0;
  if (income < p.U0) return 0.0;
  if (income < p.U1) return p.u1 * income;
  return p.u1 * p.U1 + p.u2 * (std::min(income, kCap) - p.U1);
}

double second_levy(const IrishParameters& p, double income) {
  if (income < p.Z0) return 0.0;
  if (income < p.Z1) return p.z1 * income;
  if (income < p.Z2) return p.z1 * p.Z1 + p.z2 * (income - p.Z1);
  return p.z1 * p.Z1 + p.z2 * (p.Z2 - p.Z1) + p.z3 * (income - p.Z2);
}

// Weekly child benefit from the monthly rates.
double child_benefit(const IrishParameters& p, int children) {
  if (children == 0) return 0.0;
  const double monthly = children < p.K ? children * p.CB1
                                        : (p.K - 1.0) * p.CB1 + (children - p.K + 1.0) * p.CB2;
  return monthly / 4.3;
}

double in_work_limit(const IrishParameters& p, int children) {
  if (children >= 1 && children <= 7) return p.F[children];
  if (children >= 8 && children <= 12) return p.F[8];
  return 0.0;
}

// The in-work family payment tops a share f of the gap between the limit and
// the means M, for units working at least H hours.
double in_work_payment(const IrishParameters& p, int children, double means, int hours) {
  const double limit = in_work_limit(p, children);
  return (p.H <= hours && limit > means) ? (limit - means) * p.f : 0.0;
}

// One state's results, weekly.
struct StateResult {
  double net_income = 0.0;
  double benefits = 0.0;
  double tax = 0.0;
};

struct UnitIncomes {
  double Y1 = 0.0, Y2 = 0.0;          // taxable incomes (net of contributions when deducted)
  double gross1 = 0.0, gross2 = 0.0;  // the same before any contribution is deducted
  double G1 = 0.0, G2 = 0.0;          // earnings for social insurance
};

// Pension contributions: deducted in full when they are deducted from taxable
// income, else charged less the relieved share RS, which reduces the tax.
void charge_contributions(const IrishParameters& p, double contributions, StateResult& s) {
  if (p.DED >= 0.5) {
    s.net_income -= contributions;
  } else {
    s.net_income -= (1.0 - p.RS) * contributions;
    s.tax -= p.RS * contributions;
  }
}

StateResult working_age_one_adult(const IrishParameters& p, const SharedInputBlock& in,
                                  const UnitIncomes& y, int children, double& means) {
  const double I1 = 52.0 * y.Y1;
  const double E1 = 52.0 * y.G1;
  const double T = ie_income_tax(p, I1, exemption_limit(p, children, p.X1), p.B1, p.CP + p.CE).tax / 52.0;
  const double S = social_insurance(p, E1) / 52.0;
  const double A1 = first_levy(p, I1) / 52.0;
  const double A2 = second_levy(p, I1) / 52.0;
  const int c1 = in.employment_code_1;
  const int cf = in.full_time_code;

  double jobseeker = 0.0;
  double one_parent = 0.0;
  double child = 0.0;
  double in_work = 0.0;
  if (children == 0) {
    // Assessed means: the unit's means net of its income tax and charges and
    // of the disregard, as for two adults.
    if (c1 < cf) {
      jobseeker = std::max(0.0, p.JA0 - std::max(0.0, (means - (T + S + A1 + A2) - p.DJ) * p.JR));
    }
  } else {
    if (means <= p.JL) {
      one_parent = std::max(0.0, children * p.JC1 + p.JA1 - std::max(0.0, means - p.JD) * p.JT);
    }
    child = child_benefit(p, children);
    if (c1 == cf) {
      means = means + one_parent - (T + S + A1 + A2);
      in_work = in_work_payment(p, children, means, 30);
    }
  }
  const bool supplement = jobseeker + one_parent > 0.00001 && p.WL > in.e[5] &&
                          p.IL > in.e[3] + child + in_work && in_work < 0.00001;
  StateResult s;
  s.benefits = one_parent + jobseeker + child + in_work + (supplement ? p.SS : 0.0);
  s.tax = T + S + A1 + A2;
  s.net_income = y.gross1 + in.investment_negative_1 + s.benefits - s.tax;
  charge_contributions(p, in.e[11], s);
  return s;
}

StateResult working_age_two_adults(const IrishParameters& p, const SharedInputBlock& in,
                                   const UnitIncomes& y, int children, double& means) {
  const double I1 = 52.0 * y.Y1;
  const double I2 = 52.0 * y.Y2;
  const int c1 = in.employment_code_1;
  const int c2 = in.employment_code_2;
  const int cf = in.full_time_code;
  const double X = exemption_limit(p, children, p.X2);
  const bool one_earner_rules = c1 == 0 || c2 == 0;
  const double T = (one_earner_rules ? ie_income_tax(p, I1 + I2, X, p.B2, 2.0 * p.CP + p.CE)
                                     : ie_income_tax(p, I1 + I2, X, 2.0 * p.B1, 2.0 * p.CP + 2.0 * p.CE))
                       .tax / 52.0;
  const double S1 = social_insurance(p, 52.0 * y.G1) / 52.0;
  const double S2 = social_insurance(p, 52.0 * y.G2) / 52.0;
  const double A1a = first_levy(p, I1) / 52.0;
  const double A1b = first_levy(p, I2) / 52.0;
  const double A2a = second_levy(p, I1) / 52.0;
  const double A2b = second_levy(p, I2) / 52.0;
  const double charges = S1 + S2 + A1a + A1b + A2a + A2b;
  means -= T + charges;

  // Assessed means: the means, now net of every tax and charge, less the
  // disregard of each adult in work.
  const double disregard = p.DJ * ((c1 >= 1 ? 1 : 0) + (c2 >= 1 ? 1 : 0));
  const double assessed = std::max(0.0, (means - disregard) * p.JR);

  double jobseeker = 0.0;
  double in_work = 0.0;
  const int full_time_adults = (c1 >= cf ? 1 : 0) + (c2 >= cf ? 1 : 0);
  if (full_time_adults < 2) {
    jobseeker = std::max(0.0, p.JA0 + p.JAD + children * p.JC2 - assessed);
  }
  if (full_time_adults == 1 && children > 0) {
    means = jobseeker > 0.00001 ? std::max(0.0, means - assessed) : std::max(0.0, means);
    in_work = in_work_payment(p, children, means, 30);
  } else if (full_time_adults == 2 && children > 0) {
    in_work = in_work_payment(p, children, means, 60);
  }
  const double child = child_benefit(p, children);
  const bool supplement = jobseeker > 0.00001 && p.WL > in.e[5] + in.e[6] &&
                          p.IL > in.e[3] + in.e[4] + child + in_work && in_work < 0.00001;
  StateResult s;
  s.benefits = child + in_work + jobseeker + (supplement ? p.SS : 0.0);
  s.tax = T + charges;
  s.net_income = y.gross1 + y.gross2 + in.investment_negative_1 + in.investment_negative_2 +
                 s.benefits - s.tax;
  charge_contributions(p, in.e[11] + in.e[12], s);
  return s;
}

StateResult pension_age(const IrishParameters& p, const SharedInputBlock& in, const UnitIncomes& y,
                        int age, int adults, int children, double& means) {
  const double old_age = age > 80 ? p.OLD : 0.0;
  const int c1 = in.employment_code_1;
  const int c2 = in.employment_code_2;
  const int cf = in.full_time_code;
  StateResult s;
  double in_work = 0.0;
  if (adults <= 1) {
    const double pension = p.SPW + p.SP / 52.0 + old_age;
    const IncomeTax it = ie_income_tax(p, 52.0 * (y.Y1 + pension),
                                       exemption_limit(p, children, p.X3), p.B1, p.CP + p.CE);
    const double T = it.tax / 52.0;
    if (children > 0 && c1 == cf) {
      means = means + p.SP / 52.0 - T;
      in_work = in_work_payment(p, children, means, 30);
    }
    s.benefits = (1.0 - it.marginal_rate) * pension + in_work + p.PW / 52.0;
    s.tax = T;
    s.net_income = in_work + p.PW / 52.0 + y.Y1 + pension - T + in.investment_negative_1;
  } else {
    const double pension = 2.0 * p.SP / 52.0 + old_age;
    const double income = 52.0 * (pension + y.Y1 + y.Y2);
    const double X = exemption_limit(p, children, p.X2);
    const IncomeTax it = (c1 == 0 || c2 == 0)
                             ? ie_income_tax(p, income, X, p.B2, 2.0 * p.CP + p.CE)
                             : ie_income_tax(p, income, X, 2.0 * p.B1, 2.0 * p.CP + 2.0 * p.CE);
    const double T = it.tax / 52.0;
    means = means + 2.0 * p.SP / 52.0 - T;
    if (children > 0 && (c1 == cf || c2 == cf)) in_work = in_work_payment(p, children, means, 30);
    s.benefits = in_work + p.PW / 52.0 + (1.0 - it.marginal_rate) * pension;
    s.tax = T;
    s.net_income = pension + y.Y1 + y.Y2 + in_work + p.PW / 52.0 - T + in.investment_negative_1 +
                   in.investment_negative_2;
  }
  return s;
}

}  // namespace

void ie_tax_benefit_unit(const int& age, const int&, const int& parameter_count,
                         const double* policy_parameters, const int& table_rows,
                         const double* tax_schedule_table, double& net_income, double& cost1,
                         double& cost2, double& cost3, BenefitVector& benefits, TaxVector& taxes) {
  const PolicyView policy{policy_parameters, parameter_count};
  const SharedInputBlock& in = shared_input_block();
  net_income = cost1 = cost2 = cost3 = 0.0;
  benefits = BenefitVector{};
  taxes = TaxVector{};
  ie_parameter_setup(ScheduleView{tax_schedule_table, table_rows}, in);
  const IrishParameters& p = irish_parameters();

  const double share = taxable_pension_share(age, policy);
  UnitIncomes y;
  y.gross1 = in.e[107] + in.e[3] + in.e[15] * share + in.investment_positive_1;
  y.gross2 = in.e[108] + in.e[4] + in.e[16] * share + in.investment_positive_2;
  y.Y1 = y.gross1;
  y.Y2 = y.gross2;
  // The means carry from state to state: a state that changes them leaves
  // the changed value to the states after it.
  double means = y.Y1 + y.Y2 - in.e[11] - in.e[12];
  if (p.DED > 0.5) {
    y.Y1 -= in.e[11];
    y.Y2 -= in.e[12];
  }
  const bool net_earnings = round_code(p.NETE, "a switch in row 64 of column 1 of the tax schedule table") == 1;
  y.G1 = net_earnings ? in.e[3] - in.e[11] : in.e[3];
  y.G2 = net_earnings ? in.e[4] - in.e[12] : in.e[4];

  const MixtureStates adult_mix = adult_states(in.e[19]);
  const MixtureStates child_mix = child_states(in.e[20]);
  for (int a = 0; a < adult_mix.count; ++a) {
    for (int c = 0; c < child_mix.count; ++c) {
      const int adults = adult_mix.value[a];
      const int children = child_mix.value[c];
      StateResult s;
      if (age >= in.age_limit) {
        s = pension_age(p, in, y, age, adults, children, means);
      } else if (adults <= 1) {
        s = working_age_one_adult(p, in, y, children, means);
      } else {
        s = working_age_two_adults(p, in, y, children, means);
      }
      const double weight = adult_mix.weight[a] * child_mix.weight[c];
      net_income += weight * s.net_income;
      benefits(1) += weight * s.benefits;
      taxes(1) += weight * s.tax;
    }
  }
}

}  // namespace taxes
