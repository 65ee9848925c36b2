/*
 * Computes what stays the same over all nodes of a decision: standard hours, whether a pension is
 * in payment, pot caps, training costs and the indirect-tax coefficients. The results go into
 * DecisionEvaluation for the later phases. The decision slots and ev.graduate must be set before
 * it runs.
 */
#include <algorithm>

#include "core/nint.h"
#include "decisions/budget/decision_phases.h"

namespace {

// The demographic term of a goods group's budget share. The class tests are
// strict, so a count on a boundary (or 1.5 adults) adds nothing.
double demographic_share_term(const OptionRecord& P, int s, double adults, double children) {
  // Adults can be an expected, fractional number, hence the comparisons around 1.5.
  const bool couple = adults > 1.5, single = adults < 1.5;
  if (!couple && !single) return 0.0;
  int group = -1;
  if (children < 0.5)
    group = 0;
  else if (children > 0.5 && children < 1.5)
    group = 1;
  else if (children > 1.5 && children < 2.5)
    group = 2;
  else if (children > 2.5 && children < 3.5)
    group = 3;
  else if (children > 3.5)
    group = 4;
  if (group < 0) return 0.0;
  if (single) return group == 0 ? 0.0 : P(s + 4 + group);
  // A single adult without children is the base case. For s = 16 and two children, a single adult
  // reads P(22) and a couple P(26); a couple without children reads P(20).
  return P(s + 4 + (group == 0 ? 0 : 4 + group));
}

}  // namespace

void compute_household_constants(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  DecisionEvaluation& ev = w.ev;
  const int age = ctx.period.age;
  const double a = ctx.cell.adults, c = ctx.cell.children;
  const Vec1<std::int32_t>& is = w.int_state;

  // Option 18 must be on as well: with it off the product is 0, and even two adults get the single
  // hours.
  const bool couple = nint(o.ModelOptions(18) * a) == 2;
  if (age < ctx.period.pension_age[1])
    ev.standard_hours = couple ? o.CouplesParameters(8) : o.SinglesParameters(8);
  else
    ev.standard_hours = couple ? o.CouplesParameters(15) : o.SinglesParameters(9);

  const OptionRecord& PO = o.PensionOptions;
  ev.annuity_option =
      (PO(156) < 0.5 || (PO(157) > 0.5 && age > nint(PO(158)))) ? 0 : 1;
  // The sum has to be exactly 1: a pension already in payment or one taken up now, but not both.
  ev.in_payment_now =
      ev.annuity_option == 1 && ctx.cell.pension_in_payment + is(int_slot::kTakeUpNow) == 1 ? 1 : 0;

  ev.leaving = ctx.layout.now.education_stage > 0 && ctx.cell.next_leaving_stage != 0 &&
                       ctx.cell.education_stage == ctx.cell.next_leaving_stage
                   ? 1
                   : 0;

  if (PO(17) > 0.5) {
    // With the option on, the axis top is meant for two adults, so a single adult gets half of it.
    ev.op_cap = ctx.layout.upper_op * a * 0.5;
    ev.pp_cap = ctx.layout.upper_pp * a * 0.5;
  } else {
    ev.op_cap = ctx.layout.upper_op;
    ev.pp_cap = ctx.layout.upper_pp;
  }

  const OptionRecord& EdO = o.EducationOptions;
  const int e = is(int_slot::kTraining);
  if (e < 1) {
    ev.training_cost1 = ev.training_cost2 = 0.0;
  } else if (e == 1 && EdO(20) > 0.5) {
    ev.training_cost1 = EdO(30);
    ev.training_cost2 = EdO(23) / EdO(24) * EdO(25) / a;
  } else {
    ev.training_cost1 = EdO(31);
    ev.training_cost2 = EdO(25) / a;
  }

  ev.k0 = ev.k1 = ev.k2 = 0.0;
  const OptionRecord& P = o.IndirectTaxParameters;
  if (P(1) > 0.5) {
    const double A = std::min(age, 80);
    for (int g = 0; g <= 6; ++g) {
      const double t = P(5 + g);
      // Seven goods groups with blocks of 20 parameters from element 16: group 2 has its rate in
      // P(7) and its block at 56.
      const int s = 16 + 20 * g;
      const double share = P(s) * A + P(s + 1) * A * A + demographic_share_term(P, s, a, c) +
                           P(s + 13) * ev.graduate + P(s + 14);
      ev.k0 += t * share;
      ev.k1 += t * P(s + 2);
      ev.k2 += t * P(s + 3);
    }
  }
}
