// Pension saving of a working-age unit: whether it takes part in the personal
// scheme next period, and the period's occupational and personal
// contributions under the scheme's rates, the annual limit of tax-relieved
// contributions, and their conversion into the unit of the pot they go to.

#include <algorithm>

#include "core/fatal.h"
#include "simulation/forward/forward_pension_terms.h"
#include "simulation/forward/forward_pensions.h"

using namespace forward_pension;

namespace {

constexpr double kTiny = 1e-5;
constexpr double kNoThreshold = 1e9;

// The personal scheme a unit contributes under: the default employee rate d
// with the employer's rate ed at it, the employee rate t from which the upper
// employer rate et applies, and the contracted-out switch at the default.
struct PersonalScheme {
  double d = 0.0, ed = 0.0, t = kNoThreshold, et = 0.0;
  double contracted_out_switch = 0.0;
};

PersonalScheme personal_scheme(const ForwardStep& f, bool ordered_for_matching) {
  const OptionRecord& PO = f.job.options.PensionOptions;
  const bool by_category = PO(14) > 0.5;
  const int k = by_category ? contribution_category(f) : 0;
  PersonalScheme sc;
  sc.contracted_out_switch = by_category ? PO(112 + k) : PO(113);
  if (f.s.semp_now > 0.5) {
    sc.d = f.job.options.SelfEmploymentOptions(24);
    return sc;  // no employer: ed = et = 0, no threshold
  }
  sc.d = by_category ? PO(51 + k) : PO(27);
  sc.ed = by_category ? PO(56 + k) : PO(31);
  sc.et = sc.ed;
  if (ordered_for_matching && PO(144) > 0.5) {
    sc.t = by_category ? PO(144 + k) : PO(145);
    sc.et = by_category ? PO(149 + k) : PO(150);
    // The lower of the two rates is the default.
    if (sc.t < sc.d) {
      std::swap(sc.t, sc.d);
      std::swap(sc.et, sc.ed);
    }
  }
  return sc;
}

// Employer rate for a chosen employee rate r: pro rata below the default,
// interpolated between the default and the threshold, the upper rate above.
// A default rate of 0 has no pro-rata share (0 / 0): a unit at it gets the
// employer's rate at the default.
double employer_rate(const PersonalScheme& sc, double r) {
  if (sc.d > r - kTiny) return sc.d > 0.0 ? r / sc.d * sc.ed : sc.ed;
  if (sc.t > r - kTiny) return sc.ed + (r - sc.d) / (sc.t - sc.d) * (sc.et - sc.ed);
  return sc.et;
}

void occupational_contributions(ForwardStep& f, double X) {
  const OptionRecord& PO = f.job.options.PensionOptions;
  ForwardStepContext& s = f.s;
  const double L = s.labour_income;
  if (!(f.job.options.ModelOptions(11) > 0.1 && L > PO(171) * X)) return;
  const double B = std::min(s.earnings_share * PO(172) * X, L);
  double total = 0.0;
  if (s.semp_now > 0.5) {
    total = s.op_employee_contribution = PO(176) * B;
  } else {
    const int j = s.pubsec_now < 0.5 ? 0 : 1;
    total = (PO(174 + j) + PO(178 + j)) * B;
    s.op_employee_contribution = PO(174 + j) * B;
  }
  set_if_present(f.job.population.OPcont, f.h, f.g, total);
  s.contracted_out_flag = PO(112) > 0.5 ? 1 : 0;
}

void personal_contributions(ForwardStep& f, double X) {
  const OptionRecord& PO = f.job.options.PensionOptions;
  ForwardStepContext& s = f.s;
  const double L = s.labour_income;
  if (!(f.job.options.ModelOptions(26) > 0.1 &&
        std::max(s.ref_earnings, s.partner_earnings) > PO(32) * X && L < PO(33) * X))
    return;
  const double Q = L - PO(29) * X;
  double& unit_rate = unit_contribution_rate(f);
  double r = 0.0, e = 0.0;
  if (PO(11) > 0.5) {
    const PersonalScheme sc = personal_scheme(f, true);
    s.default_contribution_rate = sc.d;
    r = unit_rate;
    e = employer_rate(sc, r);
    if (r >= sc.d - kTiny && sc.contracted_out_switch > 0.5) s.contracted_out_flag = 1;
  } else {
    const PersonalScheme sc = personal_scheme(f, false);
    s.default_contribution_rate = sc.d;
    r = sc.d;
    e = sc.ed;
    unit_rate = r;
    if (sc.contracted_out_switch > 0.5) s.contracted_out_flag = 1;
  }
  s.pp_employee_contribution = Q * r + s.ui_pension_credit;
  set_if_present(f.job.population.PPcont, f.h, f.g, (e + r) * Q + s.ui_pension_credit);
}

// Annual limit on the contributions that count against it (PolicyParameters
// 39 and 40 are 0/1 switches): l1 and l2 by age bands, in weekly money scaled
// by the earnings share.
void apply_annual_limit(ForwardStep& f, double X) {
  const OptionRecord& P = f.job.options.PolicyParameters;
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const double S =
      P(39) * value_or_zero(p.OPcont, f.h, f.g) + P(40) * value_or_zero(p.PPcont, f.h, f.g);
  if (!(S > kTiny)) return;
  const int A = age(f);
  auto band = [&](int first) {
    if (A <= nint(P(first + 1))) return P(first);
    if (A <= nint(P(first + 3))) return P(first + 2);
    return P(first + 4);
  };
  const double M = (band(26) + band(34)) / 52.0 * s.earnings_share * X;
  if (!(S > M + kTiny)) return;
  const double factor = M / S;
  if (P(39) > 0.5 && p.OPcont.present()) {
    p.OPcont(f.h, f.g) *= factor;
    s.op_employee_contribution *= factor;
  }
  if (P(40) > 0.5 && p.PPcont.present()) {
    p.PPcont(f.h, f.g) *= factor;
    s.pp_employee_contribution *= factor;
  }
}

[[noreturn, gnu::cold, gnu::noinline]] void negative_contributions() {
  fatal_stop({"Negative pension contributions generated - error in code"});
}

}  // namespace

void contribution_scheme_participation(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  if (!(f.job.options.PensionOptions(20) > 0.5) || !has_next_column(f) || !p.dppart.present())
    return;
  p.dppart(f.h, f.g1) = unit_contribution_rate(f) >= f.s.default_contribution_rate ? 1.0 : 0.0;
}

void pension_contributions(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int h = f.h, g = f.g;
  s.contracted_out_flag = 0;
  s.op_employee_contribution = s.pp_employee_contribution = 0.0;
  s.op_contribution_total = s.pp_contribution_total = 0.0;
  // Cleared first: a scheme the unit does not pay into this attempt must not
  // keep the amount of an earlier attempt or of the stored column.
  set_if_present(p.OPcont, h, g, 0.0);
  set_if_present(p.PPcont, h, g, 0.0);
  if (contributions_paid(f)) {
    const double X = s.earnings_index;
    occupational_contributions(f, X);
    personal_contributions(f, X);
    apply_annual_limit(f, X);
    s.op_contribution_total = value_or_zero(p.OPcont, h, g);
    s.pp_contribution_total = value_or_zero(p.PPcont, h, g);
    // Into the unit of the pot: pot units before receipt, annuity income after.
    const double unit = age(f) < receipt_age(f) ? pot_unit_price(f)
                                                : annuity_price(f, f.work.age_index, year_index(f));
    if (p.OPcont.present()) p.OPcont(h, g) /= unit;
    if (p.PPcont.present()) p.PPcont(h, g) /= unit;
  }
  earnings_related_accrual(f);
  if (value_or_zero(p.OPcont, h, g) < 0.0 || value_or_zero(p.PPcont, h, g) < 0.0)
    negative_contributions();
}
