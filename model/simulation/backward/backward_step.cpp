/*
 * Reconstructs one unit's column t from column t + 1 by running the yearly budget in reverse: next
 * year's wealth plus outgoings less income gives the wealth the year must have started with. The
 * phases share a BackwardStep, which refers to the job and work stores and carries the context `x`
 * for intermediate results. A retired unit passes through its branch once, while a working one is
 * evaluated up to three times with changed employment or take-up. Both use the same tax passes,
 * after which close_year turns the context into stored, bounded records.
 */
#include "simulation/backward/backward_step.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/individual_consumption.h"
#include "simulation/backward/backward_earnings.h"
#include "simulation/backward/backward_pensions.h"
#include "simulation/backward/backward_step_context.h"
#include "simulation/backward/backward_tax_pass.h"
#include "simulation/forward/indirect_taxes.h"

namespace {

constexpr int kInheritanceSlots = 5;
constexpr int kTaxPasses = 3;
constexpr int kAttempts = 3;

[[noreturn]] void zero_divisor(const char* what, int row) {
  fatal_stop({std::string("backward step of row ") + std::to_string(row) + ": " + what + " is 0",
              "a nonzero value is expected - please revise model parameters and restart"});
}

// The lower bound is applied last, so it wins if the two ever cross.
double clamp_wealth(const BackwardStepContext& x, double value) {
  return std::max(x.wealth_lower, std::min(x.wealth_upper, value));
}

// The year frame, bounds, persons and the checks of the tax call's sizes.
void prepare_step(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c;

  const int outputs = job.settings.tax_output_count;
  if (outputs < 20 || outputs > kBackwardTaxOutputCapacity)
    internal_error("the backward step holds 20 to " + std::to_string(kBackwardTaxOutputCapacity) +
                   " tax outputs, not " + std::to_string(outputs));
  if (b.work.user_tax_count > 0 && nint(o.PolicyParameters(12)) + b.work.user_tax_count > outputs)
    internal_error("the user-defined taxes lie beyond the tax outputs of the call");
  if (job.settings.child_group_count > kBackwardChildGroupCapacity)
    internal_error("the backward step holds up to " + std::to_string(kBackwardChildGroupCapacity) +
                   " child groups, not " + std::to_string(job.settings.child_group_count));

  x.age = b.record(3);
  x.year = b.record(6);
  x.age_index = b.work.age_index;
  x.year_index = x.year - job.derived.first_series_year + 1;

  s.taxagg(row, c) = 0.0;
  const AgeStateBounds& B = b.bounds;
  x.wealth_lower = B(kLowerNow + 1);
  x.wealth_upper = B(kUpperNow + 1);
  x.humcap_lower = B(kLowerNow + 2);
  x.humcap_upper = B(kUpperNow + 2);
  x.op_cap = B(kUpperNow + 5);
  x.pp_cap = B(kUpperNow + 6);
  x.cp2_cap = B(kUpperNow + 8);
  x.isa_cap = B(kUpperNow + 9);
  // The caps are meant for two adults here: a couple keeps them whole and a single adult gets
  // half.
  if (o.PensionOptions(17) > 0.5) {
    x.op_cap *= s.na(row, c) * 0.5;
    x.pp_cap *= s.na(row, c) * 0.5;
  }
  x.earnings_index =
      table_at(job.derived.FinancialYearTable, "FinancialYearTable", x.year_index, 10);

  x.education_level = 1;
  x.graduate = 0.0;
  if (o.ModelOptions(62) > 0.5) {
    x.education_level = nint(s.education(row, 1));
    // Slots are tested in order, so the latest stage completed wins: with end ages 16, 21 and then
    // later ones not yet reached, age 19 gives the second level and age 25 the third.
    for (int j = 1; j <= 4; ++j)
      if (nint(s.educndage(row, j)) < x.age) x.education_level = nint(s.education(row, j + 1));
    if (x.education_level >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5)
      x.graduate = 1.0;
  }
  const OptionRecord& ho = o.HealthOptions;
  x.health = (o.ModelOptions(45) > 0.5 && (nint(ho(7)) < x.age || ho(3) > 0.5))
                 ? held_or_zero(s.hlthstate, row, c)
                 : 1.0;
  x.disability = ho(4) > 0.5 ? held_or_zero(s.dlastate, row, c) : 0.0;
  x.carer = ho(5) > 0.5 ? held_or_zero(s.carer, row, c) : 0.0;
  x.retired = x.age > nint(o.ModelOptions(5));
  x.indirect_taxes = 0.0;
}

// The savings step: the balance at the start of the year from the next
// year's and the contribution of the year; s, k and the interest follow.
void bring_savings_backward(BackwardStep& b, bool older_rule) {
  const JobOptions& o = b.job.options;
  PopulationStore& s = b.job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  const double R2 = b.factors(2);
  if (o.ModelOptions(47) > 0.5 && s.isa.present()) {
    const double next =
        scale_for_composition(b, CompositionKind::kSavings, older_rule, s.isa(row, t + 1));
    if (R2 == 0.0) zero_divisor("the savings account return factor", row);
    // Undoes contribution and return: a next balance of 153 with 50 paid in and a factor of 1.03
    // opens at 100. If more was paid in than the next balance holds, say 50 against 40, the
    // contribution is cut to 40 and the opening balance is 0, and the cut amount is what the
    // wealth requirement sees.
    double d = (next - s.isa_cont(row, t)) / R2;
    if (d < 0.0) {
      s.isa_cont(row, t) = next;
      d = 0.0;
    }
    s.isa(row, t) = std::min(x.isa_cap, d);
  }
  const bool held = o.ModelOptions(47) > 0.5 && s.isa.present();
  x.isa_balance = held ? s.isa(row, t) : 0.0;
  x.isa_contribution = held ? s.isa_cont(row, t) : 0.0;
  x.isa_interest = x.isa_balance * (R2 - 1.0);
}

// The last inheritance slot due at the unit's age, 0 when none is.
double inheritance_received(const BackwardStep& b) {
  const PopulationStore& s = b.job.population;
  double value = 0.0;
  for (int j = 1; j <= kInheritanceSlots; ++j)
    if (nint(s.inherit_age(b.row, j)) == b.x.age) value = s.inherit_val(b.row, j);
  return value;
}

// The return factor on wealth: safe and risky returns mixed by the risky share.
double wealth_return_factor(const BackwardStep& b) {
  const DerivedParameters& d = b.job.derived;
  const PopulationStore& s = b.job.population;
  const double safe = table_at(d.MacroYearSeries(3), "MacroYearSeries 3", b.x.year_index);
  if (!s.ri.present()) return safe;
  const double risky = table_at(d.MacroYearSeries(1), "risky_r", b.x.year_index);
  const double share = s.ri(b.row, b.t);
  // A risky share of 0.25 with factors 1.02 and 1.06 gives 1.03.
  return (1.0 - share) * safe + share * risky;
}

double consumption_ratio(const BackwardStep& b) {
  const ReducedFormWork& rf = b.work.reduced_form;
  if (!rf.allocated() || b.row > rf.consumption_ratio.size())
    internal_error("the backward step needs the consumption ratio of row " +
                   std::to_string(b.row) + ", which the reduced-form decisions do not hold");
  return rf.consumption_ratio(b.row);
}

// The wealth the year needs: next year's, plus the year's spending, savings
// contribution and indirect taxes, less net income and the unrealised housing
// return.
double wealth_requirement(const BackwardStep& b) {
  const PopulationStore& s = b.job.population;
  const BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  // With next wealth of 1000, outgoings of 300 and net income of 280 the year must start with
  // 1020. Clamping keeps the value within the age's wealth bounds even when the budget then does
  // not balance exactly.
  return clamp_wealth(x, x.wealth_next + x.indirect_taxes + s.cons(row, t) + s.comexcc(row, t) +
                             s.comexhl(row, t) + s.comexhs(row, t) + s.comexot(row, t) +
                             x.isa_contribution - s.net(row, t) - s.hsguret(row, t));
}

// Three tax passes, each followed by the spending rule, the indirect taxes
// and a new wealth requirement.
void run_tax_passes(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  const bool indirect = o.IndirectTaxParameters(1) > 0.5;
  // The number of passes is fixed and there is no convergence test. `x.wealth` left by one pass is
  // what the context holds when the next begins, and the last one is handed to close_year.
  for (int pass = 1; pass <= kTaxPasses; ++pass) {
    run_backward_tax_pass(b);
    if (o.SimulationFrameOptions(62) > 0.5) {
      const double z = consumption_ratio(b);
      // A ratio of 0.9 on net income of 500 with committed costs of 100 leaves 350 for a working
      // unit and 450 for a retired one, whose costs are not taken off. The minimum in
      // `ExpectationOptions(11)` holds in both cases.
      double spending = z * s.net(row, t);
      if (!x.retired)
        spending -= s.comexcc(row, t) + s.comexhl(row, t) + s.comexhs(row, t) + s.comexot(row, t);
      s.cons(row, t) = std::max(o.ExpectationOptions(11), spending);
    }
    // Comes after consumption is stored and before the wealth requirement, which adds this amount.
    x.indirect_taxes =
        indirect ? compute_unit_indirect_taxes(job, row, b.c, t, b.record, x.education_level) : 0.0;
    x.wealth = wealth_requirement(b);
  }
  if (o.ConsumptionOptions(1) > 0.5)
    compute_individual_consumption(job, row, b.c, t, x.age, b.record(10), x.education_level);
}

void run_retired_branch(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  if (o.EmploymentOptions(8) > 0.5) s.ret(row, t) = 1.0;
  // The caring time is split between the adults: 0.3 leaves leisure of 0.7 for a single adult and
  // 0.85 in a couple.
  if (x.carer > 0.5) s.leis(row, t) = 1.0 - o.HealthOptions(27) / s.na(row, b.c);
  x.wealth_next = s.w(row, t + 1);
  read_retired_pensions(b);
  x.wealth_next = scale_for_composition(b, CompositionKind::kWealth, true, x.wealth_next);
  bring_savings_backward(b, true);
  x.inheritance = inheritance_received(b);
  x.indirect_taxes = o.IndirectTaxParameters(1) > 0.5
                         ? compute_unit_indirect_taxes(job, row, b.c, t, b.record, x.education_level)
                         : 0.0;
  // Only a first estimate for the tax passes, which replace it with the full requirement.
  x.wealth = clamp_wealth(x, x.wealth_next + x.indirect_taxes);
  x.return_factor = wealth_return_factor(b);
  run_tax_passes(b);
}

void run_working_branch(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;
  const bool older = x.age >= nint(o.ExpectationOptions(14));
  prepare_backward_earnings(b);
  double saved_employment = 0.0;
  // An attempt overwrites the column's results, so the last one run is the one kept; the third is
  // accepted whatever it yields.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    compute_backward_earnings(b);

    // The order is binding: the category reads the wage rate just computed, contributions read the
    // category, the pots need contributions in units, and the pension income needs the discounted
    // entitlements.
    assign_contribution_category(b);
    compute_pension_contributions(b);
    convert_pension_contributions(b);
    bring_pots_backward(b);
    // Read afresh from the store on each attempt, because the two factors applied further down
    // change `wealth_next` and would otherwise accumulate.
    x.wealth_next = scale_for_composition(b, CompositionKind::kWealth, older, s.w(row, t + 1));
    accrue_first_tier_backward(b);
    accrue_second_tier_backward(b);
    discount_pensions(b);
    compute_state_pension_income(b);

    bring_savings_backward(b, older);
    compute_backward_business_wealth(b);
    x.inheritance = inheritance_received(b);

    x.wealth_next = x.wealth_next - b.factors(10) + b.factors(11);
    x.wealth = clamp_wealth(x, x.wealth_next);
    x.indirect_taxes = 0.0;
    x.return_factor = wealth_return_factor(b);
    run_tax_passes(b);

    // Either enough net income or enough wealth ends the search, so a unit with net income of 5
    // but wealth of 60 is not evaluated again.
    if (s.net(row, t) >= 10.0 || x.wealth >= 50.0 || attempt == kAttempts) break;
    // Low income and little wealth: evaluate once more in work when the unit
    // has a wage offer, then once more as it was without the take-up draw.
    const bool force = x.age < nint(o.ModelOptions(5)) && x.wage_offer_now > 0.5;
    Array2<double>& take_up = job.innovations.take_up_draws;
    if (attempt == 1) {
      if (force) {
        // Kept outside the loop body so that the second attempt can restore it before the third
        // one runs.
        saved_employment = s.emp1(row, t);
        s.emp1(row, t) = 1.0;
      } else {
        table_at(take_up, "take-up draws (innovation 12)", row, x.age_index) = 0.0;
      }
    } else {
      if (force) s.emp1(row, t) = saved_employment;
      // The zero is written into the job's draws themselves, so it remains there after this step.
      table_at(take_up, "take-up draws (innovation 12)", row, x.age_index) = 0.0;
    }
  }
}

// Records of the year: incomes, taxes and benefits, pension accounts,
// inheritances, wealth and the totals.
void close_year(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, t = b.t;

  if (s.cpinc.present()) s.cpinc(row, t) = x.state_pension_income;
  s.nic(row, t) = x.split.taxes[7];
  double benefits = 0.0, taxes = 0.0;
  for (int j = 1; j <= 7; ++j) {
    s.ben(row, t, j) = x.split.benefits[j - 1];
    s.tax(row, t, j) = x.split.taxes[j - 1];
    benefits += x.split.benefits[j - 1];
    taxes += x.split.taxes[j - 1];
  }
  s.benagg(row, t) = benefits;
  s.prett(row, t) = s.labinc(row, t) + s.peninc(row, t) + s.hsgrret(row, t) + s.ninvinc(row, t);

  // The inversion changes wealth and pots in the context, so it goes before the store below and
  // before inheritances are taken off. The tax on lump sums it returns joins the year's total.
  s.taxagg(row, t) = taxes + invert_receipt_age_purchase(b);
  store_pension_accounts(b);

  for (int j = 1; j <= kInheritanceSlots; ++j) {
    if (nint(s.inherit_age(row, j)) != x.age) continue;
    // Wealth before the receipt is what the column stores. With wealth of 100, an inheritance of
    // 150 and a lower bound of 0 the result is -50, so the row is flagged; the test must precede
    // the clamp further down, which would hide the shortfall by storing 0.
    x.wealth -= s.inherit_val(row, j);
    if (x.wealth < x.wealth_lower) {
      Vec1<std::int32_t>& flags = b.work.inheritance_trial_flags;
      if (row > flags.size())
        internal_error("the inheritance trial flags do not hold row " + std::to_string(row));
      flags(row) = 2;
    }
  }
  s.w(row, t) = clamp_wealth(x, x.wealth);

  // Bounds act on the stored columns, and the total below values the pots after they are bounded.
  bound_pension_accounts(b);
  double total = s.w(row, t) + value_pension_accounts(b);
  if (o.ModelOptions(47) > 0.5 && s.isa.present()) total += s.isa(row, t);
  const OptionRecord& so = o.SelfEmploymentOptions;
  if (!x.retired && so(1) * so(3) > 0.5 && s.obw.present()) total += s.obw(row, t);
  s.w2(row, t) = total;
}

}  // namespace

// Converts an amount of the next column to the adults of this one. Without explicit adults only
// the older rule changes it; with them, a couple becoming single and a single becoming a couple
// divide by separate elements, and an unchanged number returns the value as it is.
double scale_for_composition(const BackwardStep& b, CompositionKind kind, bool older_rule,
                             double value) {
  const JobOptions& o = b.job.options;
  const OptionRecord& e = o.ExpectationOptions;
  const PopulationStore& s = b.job.population;
  const double a = s.na(b.row, b.c), a1 = s.na(b.row, b.c + 1);
  const bool explicit_adults = o.ModelOptions(18) > 0.5;
  // Elements for: older not explicit, older leaving, older joining, younger
  // leaving, younger joining.
  static constexpr int kElements[3][4] = {{18, 19, 16, 17}, {22, 23, 20, 21}, {31, 32, 29, 30}};
  // The row is the enumerator's integer value, so the order of CompositionKind must match the
  // order of the rows.
  const int* el = kElements[static_cast<int>(kind)];
  auto divided = [&](int element) {
    if (e(element) == 0.0) zero_divisor(("ExpectationOptions element " +
                                         std::to_string(element)).c_str(), b.row);
    return value / e(element);
  };
  const bool leaving = a > 1.5 && a1 < 1.5, joining = a < 1.5 && a1 > 1.5;
  if (older_rule) {
    if (!explicit_adults) {
      const double f = e(el[0]);
      // The factor `f` is one adult's weight against a couple's 1. With f 0.6, a couple now and
      // one adult next year turn 60 into 60 * 1 / 0.6 = 100; the opposite change turns 100 into
      // 60.
      const double num = (a - 1.0) * (1.0 - f) + f, den = (a1 - 1.0) * (1.0 - f) + f;
      if (num == den) return value;  // no change of adults, whatever the factor
      if (den == 0.0) zero_divisor("the composition divisor of the next year", b.row);
      return value * num / den;
    }
    if (leaving) return divided(el[0]);
    if (joining) return divided(el[1]);
    return value;
  }
  if (!explicit_adults) return value;
  if (leaving) return divided(el[2]);
  if (joining) return divided(el[3]);
  return value;
}

// prepare_step has to come first, since the pension preparation looks up its tables with the age
// and year indices set there. The context starts value-initialised, so nothing carries over from
// another unit or year.
void simulate_bu_backward_step(Job& job, SimulationWork& work, std::int32_t row, std::int32_t c,
                               std::int32_t t, UnitPeriodRecord& record,
                               UnitPeriodFactors& factors, const AgeStateBounds& bounds) {
  BackwardStep b{job, work, row, c, t, record, factors, bounds, {}};
  prepare_step(b);
  prepare_backward_pensions(b);
  if (b.x.retired)
    run_retired_branch(b);
  else
    run_working_branch(b);
  close_year(b);
}
