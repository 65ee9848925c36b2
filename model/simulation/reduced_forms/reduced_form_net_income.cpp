/*
 * Computes one unit's net income by gathering its state from the population store, passing it
 * through TAX_PREP and TAX_WRP and splitting the outputs into model prices. A single pass is
 * evaluate_once, which also hands back the liquid wealth it used. The outer function repeats that
 * pass for poor units, changing employment, wages and the take-up draw in the job in between, so a
 * pass sees whatever the step before it wrote. The row's precomputed wage results must be filled
 * before the first call, and the scratch is overwritten by each pass.
 */
#include "simulation/reduced_forms/reduced_form_net_income.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/budget/tax_input_builder.h"
#include "events/event_table_reads.h"
#include "parameters/tax_year_series.h"

namespace {

constexpr int kInheritanceSlots = 5;
// Period columns of unbroken ownership before the current one that the long-ownership flag asks
// for.
constexpr int kOwnershipYears = 19;
// Income and wealth must both lie strictly below their limits for another evaluation: income 9
// with wealth 50 is not repeated.
constexpr double kPoorIncome = 10.0;
constexpr double kPoorWealth = 50.0;
// Counts the first evaluation, so at most two repeats follow it.
constexpr int kEvaluations = 3;

// An array the job does not hold counts as a zero amount, so callers need no presence test of
// their own.
double value_or_zero(const StoreArray2& a, int row, int column) {
  return a.present() ? table_at(a, "store", row, column) : 0.0;
}

// Both amounts go straight into the tax inputs, after any conversion made at the age of first
// receipt.
struct WealthAndPension {
  double wealth = 0.0;
  double pension_income = 0.0;
};

// Wealth and pension income; in the year the pension is first received part
// of free wealth is annuitised and the pots are split into taxed lump sums
// and annuities.
WealthAndPension wealth_and_pension(const Job& job, const ReducedFormUnit& u, int row, int R,
                                    int age_idx) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  const int c = u.column, A = u.age;
  WealthAndPension r;
  const double W0 = table_at(s.w, "w", row, c);
  // Before receipt the pension pots enter neither result.
  if (A < R) {
    r.wealth = W0;
    return r;
  }
  // After the first year OPpen and PPpen are added as income unconverted, whereas at A == R the
  // same cells are read as pots that still have to be priced.
  if (A > R) {
    r.wealth = W0;
    r.pension_income = value_or_zero(s.OPpen, row, c) + value_or_zero(s.PPpen, row, c);
    return r;
  }
  const double O0 = value_or_zero(s.OPpen, row, c), P0 = value_or_zero(s.PPpen, row, c);
  const double price = job.settings.pension_scale_value;
  // The lookup stops the run unless the price is above 0, which keeps the divisions below defined.
  const double annuity = reduced_form_annuity_price(job, age_idx, u.year);
  // Only positive wealth is annuitised: with po(161) = 0.2, wealth 1000 gives Z = 200 and leaves
  // 800, while wealth -50 gives Z = 0 and stays -50.
  const double Z = std::max(0.0, W0) * po(161);
  r.wealth = W0 - Z;
  r.pension_income = Z / annuity;
  const OptionRecord& pp = o.PolicyParameters;
  // The tax rate on lump sums steps with the two age thresholds; an age equal to a threshold
  // already takes the later rate.
  const double t = A < u.threshold_regime2 ? pp(48) : (A < u.threshold_regime3 ? pp(53) : pp(58));
  // With O0 = 100, price = 10, po(160) = 0.25, t = 0.2 and annuity = 20, wealth rises by 100 *
  // 0.25 * 0.8 * 10 = 200 and pension income by 100 * 0.75 * 10 / 20 = 37.5.
  if (o.ModelOptions(11) > 0.5) {
    r.wealth += O0 * po(160) * (1.0 - t) * price;
    r.pension_income += O0 * (1.0 - po(160)) * price / annuity;
  }
  if (o.ModelOptions(26) > 0.5) {
    r.wealth += P0 * po(159) * (1.0 - t) * price;
    r.pension_income += P0 * (1.0 - po(159)) * price / annuity;
  }
  return r;
}

// Sums two parts with separate starting ages: cp2 from the age of receipt R, and the basic pension
// from the state pension age.
double state_pension(const Job& job, const ReducedFormUnit& u, int row, int R) {
  const PopulationStore& s = job.population;
  const OptionRecord& po = job.options.PensionOptions;
  double S = 0.0;
  if (u.age >= R && s.cp2.present()) S = table_at(s.cp2, "cp2", row, u.column);
  if (u.age >= u.state_pension_age && (po(21) > 0.5 || po(22) > 0.5)) {
    // The negated test also stops on a NaN, and it is reached only when the division is needed, so
    // a job without this pension may leave the element at 0.
    if (!(po(95) > 0.0))
      fatal_stop({"PensionOptions element 95 (the full contribution record) is " +
                      std::to_string(po(95)) + ",",
                  "expected a full record above 0 to scale the basic state pension of row " +
                      std::to_string(row)});
    // With po(93) = 100, cp1 = 15 and a full record of 30 this adds 50.
    S += po(93) * value_or_zero(s.cp1, row, u.column) / po(95);
  }
  return S;
}

// Occupational and personal contributions of the unit's labour income L; the
// cap of pensionable earnings and the disregard are multiples of the earnings
// index E, as the threshold is.
void contributions(const Job& job, const ReducedFormUnit& u, int R, double L, double E,
                   double self_employed, double public_sector, double rate, double& C1,
                   double& C2) {
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  C1 = 0.0;
  // From age R on, contributions continue only if PolicyParameters(59) is set, and the
  // self-employed take part only under their own option. Earnings exactly at the threshold
  // contribute nothing.
  if ((u.age < R || o.PolicyParameters(59) > 0.5) &&
      (self_employed < 0.5 || o.SelfEmploymentOptions(2) > 0.5) && o.ModelOptions(11) > 0.1 &&
      L > po(171) * E) {
    const double employee_rate =
        self_employed > 0.5 ? po(176) : (public_sector < 0.5 ? po(174) : po(175));
    // The rate applies to all earnings up to the cap, not just to those above the threshold: E =
    // 100, po(172) = 5, L = 800 and a rate of 0.06 give 500 * 0.06 = 30.
    C1 = std::min(po(172) * E, L) * employee_rate;
  }
  // Earnings below the disregard contribute nothing rather than a negative amount.
  C2 = std::max(0.0, L - po(29) * E) * rate;
}

// Reads employment, wages and the take-up draw afresh from the job and work on each call, which is
// how the caller's changes take effect. The argument wealth is purely an output, set for the
// caller's test of poverty.
double evaluate_once(Job& job, SimulationWork& work, const ReducedFormUnit& u, int row,
                     ReducedFormTaxScratch& scratch, double& wealth) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const int c = u.column, A = u.age, age_idx = work.age_index;
  const int R = nint(table_at(s.prec, "prec", row, 1));
  const double L = table_at(s.labinc, "labinc", row, c);
  const double E = reduced_form_earnings_index(job, u.year);

  const WealthAndPension wp = wealth_and_pension(job, u, row, R, age_idx);
  wealth = wp.wealth;
  const double balance = value_or_zero(s.isa, row, c);
  const double contribution = s.isa.present() ? table_at(s.isa_cont, "isa_cont", row, c) : 0.0;
  // The option is a gross factor: 1.03 on a balance of 200 gives interest of 6, passed on as other
  // income.
  const double interest = balance * (o.ExpectationOptions(26) - 1.0);
  const double self_employed = value_or_zero(s.semp, row, c);
  const double public_sector = value_or_zero(s.pubsec, row, c);
  double C1 = 0.0, C2 = 0.0;
  contributions(job, u, R, L, E, self_employed, public_sector,
                table_at(work.unit_contribution_rate, "unit_contribution_rate", row), C1, C2);
  const double S = state_pension(job, u, row, R);
  const double safe = reduced_form_year_series(job, 3, u.year);
  const double risky = reduced_form_year_series(job, 1, u.year);
  // Weighted by the risky share: ri = 0.25, safe = 1.02 and risky = 1.06 give 1.03. Without the
  // store everything earns the safe factor.
  const double return_factor =
      s.ri.present() ? (1.0 - s.ri(row, c)) * safe + s.ri(row, c) * risky : safe;

  const int groups = static_cast<int>(scratch.children.size());
  // Zeros are written too, because the scratch still holds the values of the previous evaluation.
  for (int k = 1; k <= groups; ++k) {
    scratch.children[static_cast<std::size_t>(k - 1)] =
        s.nk_all.present() ? table_at(s.nk_all, "nk_all", row, c, k) : 0.0;
    scratch.disabled_children[static_cast<std::size_t>(k - 1)] =
        s.nkd_all.present() ? table_at(s.nkd_all, "nkd_all", row, c, k) : 0.0;
  }
  double inheritance = 0.0;
  // If several slots carry the unit's age, the last one replaces the earlier amounts; they are not
  // summed.
  for (int k = 1; k <= kInheritanceSlots; ++k)
    if (nint(table_at(s.inherit_age, "inherit_age", row, k)) == A)
      inheritance = s.inherit_val(row, k);
  // Column 1 has no predecessor to read, so -99 is passed in place of a housing value.
  double previous_housing = c < 2 ? -99.0 : table_at(s.hsgw, "hsgw", row, c - 1);
  // Starting at 1 only beyond column 19 keeps c - j at 1 or more: c = 20 reads columns 19 down to
  // 1. A single year with hsgw below 0.5 clears the flag and ends the loop.
  double long_ownership = c > kOwnershipYears ? 1.0 : 0.0;
  for (int j = 1; j <= kOwnershipYears && long_ownership > 0.5; ++j)
    if (s.hsgw(row, c - j) < 0.5) long_ownership = 0.0;

  const ReducedFormWork& rf = work.reduced_form;
  TaxPrepArguments in;
  in.age = A;
  in.year = u.year;
  in.pension_age = u.state_pension_age;
  in.liquid_wealth = wp.wealth;
  in.isa_balance = balance;
  in.isa_contribution = contribution;
  // The slot order is the one compute_reduced_form_wages writes: 0 and 2 are the two adults'
  // earnings, 1 the wage rate.
  in.wage_rate = rf.precomputed_wage_results[1](row);
  in.earnings1 = rf.precomputed_wage_results[0](row);
  in.earnings2 = rf.precomputed_wage_results[2](row);
  in.pension_income = wp.pension_income;
  in.state_pension_income = S;
  in.wealth_return_factor = return_factor;
  const TaxYearSeries series = tax_year_series(job.derived, u.year - job.derived.first_series_year + 1);
  in.housing_return_factor = series.housing_return_factor;
  in.borrowing_rate = series.borrowing_rate;
  in.borrowing_rate_ceiling = series.borrowing_rate_ceiling;
  in.employee_contribution1 = C1;
  in.employee_contribution2 = C2;
  in.total_contribution1 = C1;
  in.total_contribution2 = C2;
  in.employment1 = s.emp1(row, c);
  in.employment2 = s.emp2(row, c);
  in.education = u.terms.graduate;
  in.health1 = u.health1;
  in.health2 = u.health2;
  in.pension_status = u.disability;
  in.caring = u.carer;
  in.adults = s.na(row, c);
  in.children = s.nk(row, c);
  in.ni_switch = 0;
  in.tax_residual_switch = 1;
  const Innovations& innov = job.innovations;
  // Taken from the job's table, so a draw the caller has set to 0 reaches the calculator.
  in.takeup_draw = table_at(innov.take_up_draws, "innovations of the take-up draws", row, age_idx);
  in.ownership_draw =
      table_at(innov.home_ownership_draws, "innovations of the home-ownership draws", row, age_idx);
  in.mortgage_draw =
      table_at(innov.mortgage_draws, "innovations of the mortgage draws", row, age_idx);
  in.other_income = interest;
  in.self_employment = self_employed;
  in.child_values_a = scratch.children;
  in.child_values_b = scratch.disabled_children;
  const Vec1<std::int32_t>& offsets = work.child_group_age_offsets;
  // Checked before the span is built, since a shorter array would let the span run past its end.
  if (offsets.size() < groups)
    internal_error("the child-group age offsets of the simulated age are not set");
  in.child_ages = std::span<const int>(offsets.data(), static_cast<std::size_t>(groups));
  TaxPrepOptional optional;
  optional.element117_amount = &inheritance;
  optional.pair_flag = &long_ownership;
  optional.element118_amount = &previous_housing;
  double committed = 0.0;
  TAX_PREP(job, in, scratch.tax_inputs, committed, optional);

  const int output_count = job.settings.tax_output_count;
  // The scratch is sized once, so a count raised after its construction is caught here before it
  // can overrun the buffer.
  if (output_count < 20 || static_cast<std::size_t>(output_count) > scratch.tax_outputs.size())
    internal_error("tax output count " + std::to_string(output_count) +
                   " outside the reduced-form decisions' outputs");
  std::fill(scratch.tax_outputs.begin(), scratch.tax_outputs.end(), 0.0);
  TAX_WRP(A, u.year, kTaxInputCount, scratch.tax_inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          scratch.tax_outputs.data(), output_count, work.tax_routine);
  TaxOutputsInModelPrices split;
  split_tax_outputs_to_model_prices(
      job, std::span<double>(scratch.tax_outputs.data(), static_cast<std::size_t>(output_count)),
      split);
  return split.net_income;
}

// The age limit comes first; below it, a wage offer is required only when EmploymentOptions(3) is
// on.
bool reference_adult_can_work(const Job& job, const ReducedFormUnit& u, int row) {
  const JobOptions& o = job.options;
  if (u.age >= nint(o.ModelOptions(5))) return false;
  if (o.EmploymentOptions(3) <= 0.5) return true;
  return table_at(job.population.wage_offer, "wage_offer", row, u.column) > 0.5;
}

}  // namespace

// Members are initialised in declaration order, so disabled_children can take its size from
// children. A negative group count gives two empty vectors.
ReducedFormTaxScratch::ReducedFormTaxScratch(const Job& job)
    : tax_inputs(kTaxInputCount, 0.0),
      tax_outputs(static_cast<std::size_t>(std::max(job.settings.tax_output_count, 20)), 0.0),
      children(static_cast<std::size_t>(std::max(job.settings.child_group_count, 0)), 0.0),
      disabled_children(children.size(), 0.0) {}

double reduced_form_net_income(Job& job, SimulationWork& work, const ReducedFormUnit& unit, int row,
                               const AgeStateBounds& bounds, ReducedFormTaxScratch& scratch) {
  PopulationStore& s = job.population;
  // A reference into the job's draws: the 0 assigned below is what the next evaluation reads, and
  // it stays there after the return.
  double& take_up_draw = table_at(job.innovations.take_up_draws, "innovations of the take-up draws",
                                  row, work.age_index);
  double wealth = 0.0;
  double net = evaluate_once(job, work, unit, row, scratch, wealth);
  bool set_to_work = false;
  double kept_employment = 0.0;
  for (int evaluations = 1; evaluations < kEvaluations; ++evaluations) {
    if (!(net < kPoorIncome && wealth < kPoorWealth)) break;
    // A unit that can work is evaluated second with emp1 = 1 and its own draw, and third with its
    // former emp1 and a draw of 0. A unit that cannot work goes straight to the zero draw.
    if (evaluations == 1 && reference_adult_can_work(job, unit, row)) {
      kept_employment = s.emp1(row, unit.column);
      s.emp1(row, unit.column) = 1.0;
      set_to_work = true;
      // The evaluation takes earnings from the precomputed results, so these must be renewed after
      // each change of emp1, here and when it is restored.
      compute_reduced_form_wages(job, work, unit, row, bounds);
    } else {
      if (evaluations == 2 && set_to_work) {
        s.emp1(row, unit.column) = kept_employment;
        compute_reduced_form_wages(job, work, unit, row, bounds);
      }
      take_up_draw = 0.0;
    }
    net = evaluate_once(job, work, unit, row, scratch, wealth);
  }
  // Income matches the state left behind: if work alone lifted the unit over a limit, emp1 = 1 and
  // its wages remain stored.
  return net;
}
