/*
 * Turns the wage state of a grid point and a decision's earnings factors into wage rates, earnings
 * and unemployment insurance amounts, left in the work buffer's evaluation record.
 * compute_decision_earnings chooses between an estimated log-wage model, whose formula needs no
 * work buffer, and a direct one that scales the wage state. Insurance then adjusts the earnings of
 * either branch before they are summed.
 */
#include "decisions/budget/decision_earnings.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/decision_context.h"
#include "decisions/budget/decision_phases.h"
#include "numerics/normal_distribution.h"

EstimatedWageRates estimated_model_wage_rates(const Job& job, const EstimatedWageInputs& in,
                                              const Array2<double>* age_profile,
                                              const Array2<double>* partner_differential) {
  const JobOptions& o = job.options;
  const OptionRecord& W = o.WageEquationParameters;
  const int t = in.education_type;
  const double z2 = W(4) > 0.5 ? INV_CUM_NORM(in.second_share, 0.0, std::sqrt(W(20))) : 0.0;
  const double z3 =
      W(2) > 0.5 ? INV_CUM_NORM(in.effect_share, 0.0, std::sqrt(std::max(W(17), W(18)))) : 0.0;

  double c_n = W(13);
  // Type 1 is the reference level; types 2 to 5 add W(7) to W(10), so type 3 gets W(13) + W(8).
  if (o.ModelOptions(62) > 0.5 && t >= 2 && t <= 5) c_n += W(5 + t);
  double c_t = c_n;
  // The training constant restarts from W(13) instead of building on c_n, so W(41 + t) replaces
  // W(5 + t), and type 1 has a term too.
  if (o.ModelOptions(64) > 0.5 && in.training) {
    c_t = W(13) + W(6);
    if (o.ModelOptions(62) > 0.5 && t >= 1 && t <= 5) c_t += W(41 + t);
  }
  const int cohort = std::max(1, in.cohort);
  const double g =
      W(24) < 0.5 ? in.age * W(14) + W(15) / (in.age + W(16))
                  : period_table_value(age_profile, "the age profile of the wage model", in.period,
                                       cohort);
  const OptionRecord& SPO = o.StatePensionOptions;
  // The bounds apply before the wage factor, so a final rate can lie outside them: with a lower
  // bound of 5 and F = 0.8, a raw wage of 3 becomes 5 and then 4.
  auto clamp = [&](double wage) { return std::min(SPO(8), std::max(SPO(7), wage)); };
  const double w_t = clamp(std::exp(c_t + g + z3 + in.wage_state + z2));
  const double w_n = clamp(std::exp(c_n + g + z3 + in.wage_state + z2));

  EstimatedWageRates out;
  const double F = in.wage_factor;
  out.rate1 = w_t * F;
  if (in.adults > 1.5) {
    const double d = period_table_value(partner_differential,
                                        "the partner's log-wage differential", in.period, cohort);
    // Moves the same quantile from variance W(20) to W(35): with 0.04 and 0.09, a z2 of 0.2
    // becomes 0.3.
    const double shock = W(20) > 0.0 ? z2 * std::sqrt(W(35)) / std::sqrt(W(20)) : 0.0;
    out.rate2 = std::exp(std::log(w_n * F) + d + shock) * F;
  }
  return out;
}

namespace {

double state_at(const DecisionWork& w, int position, double absent = 0.0) {
  return position > 0 ? w.state_copy(position) : absent;
}

void unemployment_insurance(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  const OptionRecord& E = o.EmploymentOptions;
  DecisionEvaluation& ev = w.ev;
  ev.ui_contribution1 = ev.ui_contribution2 = ev.insurance_credit = 0.0;
  const bool applies = E(25) > 0.5 && ctx.period.age <= nint(o.ModelOptions(5)) &&
                       ctx.cell.self_employed == 0 &&
                       (ctx.cell.public_sector == 0 || E(33) > 0.5);
  if (!applies) return;
  const double L = E(28) * ctx.year_index, H = E(29) * ctx.year_index;
  // L is a threshold, not an allowance: with L = 100, H = 500 and a rate of 0.1, earnings of 100
  // pay 0, 101 pay 10.1 and 800 pay 50.
  auto contribution = [&](double earnings) {
    return earnings > L ? std::min(earnings, H) * E(30) : 0.0;
  };
  ev.ui_contribution1 = contribution(ev.earnings1);
  ev.ui_contribution2 = contribution(ev.earnings2);
  const int regime = ctx.run.ui_regime;
  // Both contributions are already computed, so these additions do not feed back into them. Regime
  // 1 leaves the first adult's earnings unchanged and bases the credit on the second adult's
  // contribution alone.
  if (regime == 0 || regime == 2) ev.earnings1 += ev.ui_contribution1;
  ev.earnings2 += ev.ui_contribution2;
  if (regime == 0) return;
  const double s = regime == 2 ? ev.ui_contribution1 + ev.ui_contribution2 : ev.ui_contribution2;
  const Vec1<std::int32_t>& is = w.int_state;
  if (ctx.cell.pension_in_payment == 0 && is(int_slot::kTakeUpNow) == 0)
    ev.insurance_credit = is(int_slot::kContributionRegime) != 0 ? s : 0.0;
  else
    ev.insurance_credit =
        o.PolicyParameters(59) > 0.5 && ctx.period.age <= nint(o.ModelOptions(5)) ? s : 0.0;
}

}  // namespace

void compute_decision_earnings(const DecisionContext& ctx, DecisionWork& w) {
  const JobOptions& o = ctx.job.options;
  DecisionEvaluation& ev = w.ev;
  // Cleared before the age test, so an age past the last working age keeps nothing from an earlier
  // evaluation.
  ev.wage_rate1 = ev.wage_rate2 = ev.earnings1 = ev.earnings2 = 0.0;
  ev.relative_hours = ev.unit_earnings = 0.0;
  ev.ui_contribution1 = ev.ui_contribution2 = ev.insurance_credit = 0.0;
  if (ctx.period.age > nint(o.ModelOptions(5))) return;

  const DecisionStatePositions& now = ctx.layout.now;
  const double x1 = state_at(w, now.wage);
  const double F = ctx.cell.wage_factor();
  const double a = ctx.cell.adults;
  if (o.WageEquationParameters(1) > 0.5) {
    ev.relative_hours = ev.hours * 14.0 * 7.0 / o.WageEquationParameters(26);
    EstimatedWageInputs in;
    in.age = ctx.period.age;
    in.period = ctx.period.period;
    in.cohort = ctx.cell.cohort;
    in.education_type = ctx.cell.education_type;
    in.adults = a;
    in.training = std::abs(1.0 - ev.training_state) < 0.01;
    in.wage_state = x1;
    // An absent dimension reads as 0.5, the median, whose normal quantile is 0, so it adds no
    // shock.
    in.second_share = state_at(w, now.second_wage, 0.5);
    in.effect_share = state_at(w, now.effect, 0.5);
    in.wage_factor = F;
    const EstimatedWageRates rates = estimated_model_wage_rates(
        ctx.job, in, ctx.run.wage_age_profile, ctx.run.partner_wage_differential);
    ev.wage_rate1 = rates.rate1;
    ev.wage_rate2 = rates.rate2;
    ev.earnings1 = ev.earnings_factor1 * ev.wage_rate1;
    ev.earnings2 = ev.earnings_factor2 * ev.wage_rate2;
  } else {
    if (!(ev.standard_hours > 0.0))
      fatal_stop({format("decision evaluation: the standard hours of work at age %d are %g",
                         ctx.period.age, ev.standard_hours),
                  "expected positive hours in SinglesParameters elements 8 and 9 and "
                  "CouplesParameters elements 8 and 15"});
    ev.relative_hours = ev.hours / ev.standard_hours;
    const bool couple_rate = o.ModelOptions(18) > 0.5 && a > 1.5;
    const OptionRecord& V = o.WageEquation2Parameters;
    double factor = 1.0;
    if (couple_rate)
      factor = V(1) > 0.5 ? std::exp(ctx.period.age * V(22) + V(19)) : o.CouplesParameters(12);
    ev.wage_rate1 = factor * x1 * F;
    ev.earnings1 = ev.earnings_factor1 * x1 * F;
    ev.earnings2 = ev.earnings_factor2 * x1 * F;
  }
  // Must run after both branches and before the sum, since it can raise the two earnings.
  unemployment_insurance(ctx, w);
  ev.unit_earnings = ev.earnings1 + ev.earnings2;
}
