/*
 * Turns one unit's period into inputs for the tax calculation, runs it and carries the outputs
 * into the population store. An evaluation gathers inheritance, housing history, return and
 * children into the step context f.s, builds the tax input from them and leaves income, benefits,
 * taxes and housing results in f.s. The storing step copies these to column g, so it needs a
 * finished evaluation of the same step. Context arrays count from 0, store tables from 1.
 */
#include "simulation/forward/forward_tax_benefit.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/fatal.h"
#include "decisions/budget/participation_tax_rate.h"
#include "decisions/budget/tax_input_builder.h"
#include "decisions/budget/tax_wrapper.h"
#include "events/event_table_reads.h"
#include "events/individual_consumption.h"
#include "parameters/tax_year_series.h"
#include "simulation/forward/forward_step_reads.h"

using namespace forward_reads;

namespace {

constexpr int kInheritanceSlots = 5;
// Housing wealth of the period before the first column: none recorded.
constexpr double kNoPreviousHousing = -99.0;
// Columns of owned housing in a row that make a long ownership.
constexpr int kLongOwnershipYears = 19;

// The group count sizes the spans handed to the tax code and the loop over the context's child
// arrays, so it is checked before either is used. A count of 0 is valid and gives empty spans.
int child_group_count(const ForwardStep& f) {
  const int groups = f.job.settings.child_group_count;
  if (groups < 0 || groups > kForwardChildGroupCapacity)
    fatal_stop({"the job has " + std::to_string(groups) + " child groups",
                "expected 0 to " + std::to_string(kForwardChildGroupCapacity) +
                    " child groups in a forward step"});
  if (f.work.child_group_age_offsets.size() < groups)
    internal_error("the simulation holds " + std::to_string(f.work.child_group_age_offsets.size()) +
                   " child-group age offsets for " + std::to_string(groups) + " child groups");
  return groups;
}

int tax_output_count(const ForwardStep& f) {
  const int count = f.job.settings.tax_output_count;
  if (count < 20 || count > kForwardTaxOutputCapacity)
    fatal_stop(
        {"the tax output count is " + std::to_string(count) + " (PolicyParameters element 13)",
         "expected 20 to " + std::to_string(kForwardTaxOutputCapacity) +
             " tax outputs in a forward step"});
  return count;
}

// The lookup goes by row and age index, not by column, so evaluating the same period again uses
// the same draw.
double draw(const Array2<double>& draws, const char* name, const ForwardStep& f) {
  return table_at(draws, name, f.h, f.work.age_index);
}

// The inheritance, housing history, return on wealth, savings account and
// children of the evaluation.
void tax_inputs_of_unit(ForwardStep& f, int groups) {
  const PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int A = age(f), yi = year_index(f);

  // Ages are rounded before the match. If several slots carry the current age, the last one counts
  // and the amounts are not added; with no match the inheritance stays 0.
  s.inheritance = 0.0;
  for (int k = 1; k <= kInheritanceSlots; ++k)
    if (nint(p.inherit_age(f.h, k)) == A) s.inheritance = p.inherit_val(f.h, k);

  s.previous_housing_wealth = f.g < 2 ? kNoPreviousHousing : p.hsgw(f.h, f.g - 1);
  s.long_ownership_flag = 0;
  // Column 20 is the first with 19 columns behind it, so f.g - k never falls below 1. A single
  // earlier column with housing wealth under 0.5 clears the flag.
  if (f.g > kLongOwnershipYears) {
    s.long_ownership_flag = 1;
    for (int k = 1; k <= kLongOwnershipYears; ++k)
      if (p.hsgw(f.h, f.g - k) < 0.5) s.long_ownership_flag = 0;
  }

  // ri is the share of wealth that earns series 1, the rest earns series 3: with ri 0.25, series 1
  // at 1.05 and series 3 at 1.02 the factor is 0.75 * 1.02 + 0.25 * 1.05 = 1.0275.
  const double safe = series(f, 3, yi);
  s.return_factor =
      p.ri.present() ? (1.0 - p.ri(f.h, f.g)) * safe + p.ri(f.h, f.g) * series(f, 1, yi) : safe;

  // The factor is gross, so 1.02 becomes a rate of 0.02 and a balance of 1000 yields interest of
  // 20. The period's contribution earns nothing here.
  s.isa_return_rate = f.factors(2) - 1.0;
  s.isa_balance = p.isa.present() ? p.isa(f.h, f.g) : 0.0;
  s.isa_contribution = p.isa.present() && p.isa_cont.present() ? p.isa_cont(f.h, f.g) : 0.0;
  s.isa_interest = s.isa_balance * s.isa_return_rate;

  for (int k = 1; k <= groups; ++k) {
    const std::size_t at = static_cast<std::size_t>(k - 1);
    s.children[at] = p.nk_all.present() ? table_at(p.nk_all, "nk_all", f.h, f.g, k) : 0.0;
    s.disabled_children[at] =
        p.nkd_all.present() ? table_at(p.nkd_all, "nkd_all", f.h, f.g, k) : 0.0;
  }
}

}  // namespace

// Earnings, contributions and status indicators are read from f.s, so steps such as
// read_status_indicators and pension_contributions must run first. A repeated call derives the
// history inputs afresh.
void evaluate_tax_benefit(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const Innovations& innov = f.job.innovations;
  const int A = age(f), Y = year(f), SPA = state_pension_age(f), yi = year_index(f);
  const int groups = child_group_count(f);
  const int outputs = tax_output_count(f);
  tax_inputs_of_unit(f, groups);

  const std::span<const double> children(s.children.data(), static_cast<std::size_t>(groups));
  const std::span<const double> disabled(s.disabled_children.data(),
                                         static_cast<std::size_t>(groups));
  const std::span<const int> child_ages(f.work.child_group_age_offsets.data(),
                                        static_cast<std::size_t>(groups));
  const double takeup = draw(innov.take_up_draws, "take-up draws (innovation 12)", f);
  const double ownership = draw(innov.home_ownership_draws, "ownership draws (innovation 13)", f);
  const double mortgage = draw(innov.mortgage_draws, "mortgage draws (innovation 14)", f);
  const TaxYearSeries series_now = tax_year_series(f.job.derived, yi);
  double ownership_flag = s.long_ownership_flag;

  // The unit's circumstances, shared by the participation tax rates and the
  // tax input (both hold them under the same names).
  auto fill_unit = [&](auto& in) {
    in.age = A;
    in.year = Y;
    in.pension_age = SPA;
    in.liquid_wealth = s.wealth_now;
    in.isa_balance = s.isa_balance;
    in.isa_contribution = s.isa_contribution;
    in.wage_rate = s.ref_wage;
    in.pension_income = p.peninc(f.h, f.g);
    in.state_pension_income = s.state_pension_income;
    in.wealth_return_factor = s.return_factor;
    in.housing_return_factor = series_now.housing_return_factor;
    in.borrowing_rate = series_now.borrowing_rate;
    in.borrowing_rate_ceiling = series_now.borrowing_rate_ceiling;
    in.employment1 = p.emp1(f.h, f.g);
    in.employment2 = p.emp2(f.h, f.g);
    in.education = s.graduate_flag;
    in.health1 = s.ref_health;
    in.health2 = s.partner_health;
    in.pension_status = s.disability_state;
    in.adults = p.na(f.h, f.g);
    in.children = p.nk(f.h, f.g);
    in.ni_switch = s.contracted_out_flag;
    in.other_income = s.isa_interest;
    in.takeup_draw = takeup;
    in.ownership_draw = ownership;
    in.mortgage_draw = mortgage;
    in.self_employment = s.semp_now;
    in.child_values_a = children;
    in.child_values_b = disabled;
    in.child_ages = child_ages;
  };

  if (o.ModelOptions(60) > 0.5 && A < SPA) {
    ParticipationTaxRateInputs in;
    fill_unit(in);
    in.full_time_earnings = p.humcap(f.h, f.g);
    in.element117_amount = &s.inheritance;
    in.pair_flag = &ownership_flag;
    in.element118_amount = &s.previous_housing_wealth;
    const ParticipationTaxRates rates = PART_TAX_RATE(f.job, in, f.work.tax_routine);
    if (p.parttr1.present()) p.parttr1(f.h, f.g) = rates.adult1;
    if (p.parttr2.present()) p.parttr2(f.h, f.g) = rates.adult2;
  }

  TaxPrepArguments in;
  fill_unit(in);
  in.state_pension_addition_single = 0.0;
  in.state_pension_addition_couple = 0.0;
  in.earnings1 = s.ref_earnings;
  in.earnings2 = s.partner_earnings;
  in.employee_contribution1 = s.op_employee_contribution;
  in.employee_contribution2 = s.pp_employee_contribution;
  // These totals are in money: pension_contributions copies them before it converts the stored
  // OPcont and PPcont into the unit of the pot, so the store cells cannot replace them here.
  in.total_contribution1 = s.op_contribution_total;
  in.total_contribution2 = s.pp_contribution_total;
  in.caring = s.carer_status;
  in.tax_residual_switch = 1;
  std::array<double, 6>& housing = s.housing_results;
  TaxPrepOptional optional;
  optional.housing_return_uncounted = &housing[0];  // hsguret
  optional.housing_return_counted = &housing[1];    // hsgrret
  optional.gross_housing_value = &housing[2];       // hsgw
  optional.mortgage_debt = &housing[3];             // hsgmd
  optional.mortgage_cost = &housing[4];             // hsgmr
  optional.investment_income = &housing[5];         // ninvinc
  optional.element117_amount = &s.inheritance;
  optional.pair_flag = &ownership_flag;
  optional.element118_amount = &s.previous_housing_wealth;
  // Must precede TAX_WRP, which reads the s.tax_inputs built here. The housing results come back
  // through the pointers set above.
  TAX_PREP(f.job, in, s.tax_inputs, s.other_spending, optional);
  s.long_ownership_flag = ownership_flag > 0.5 ? 1 : 0;

  // The whole buffer is cleared because TAX_WRP is told of only the first "outputs" elements while
  // the split below receives all of them; leftovers of an earlier evaluation must not reach it.
  std::fill(s.tax_outputs.begin(), s.tax_outputs.end(), 0.0);
  TAX_WRP(A, Y, kTaxInputCount, s.tax_inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), f.job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          s.tax_outputs.data(), outputs, f.work.tax_routine);
  TaxOutputsInModelPrices split;
  split_tax_outputs_to_model_prices(
      f.job, std::span<double>(s.tax_outputs.data(), s.tax_outputs.size()), split);
  s.net_income = split.net_income;
  s.committed_expenditure = {split.cost1, split.cost2, split.cost3};
  std::copy(std::begin(split.benefits), std::end(split.benefits), s.benefits.begin());
  std::copy(std::begin(split.taxes), std::end(split.taxes), s.taxes.begin());
}

// Call it once per period: the training cost and taxagg are added to, so a second call would count
// other spending and taxes twice.
void store_period_results(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const std::int32_t h = f.h, g = f.g;

  if (p.user_tax.present()) {
    // Element 12 is the number of outputs before the first user-defined one: with 20 and a count
    // of 3, outputs 21 to 23 are stored, from positions 20 to 22 of the buffer.
    const int first = nint(o.PolicyParameters(12));
    const int count = f.work.user_tax_count;
    if (first < 0 || first + count > f.job.settings.tax_output_count)
      fatal_stop({"the user-defined tax outputs " + std::to_string(first + 1) + " to " +
                      std::to_string(first + count) + " (PolicyParameters elements 12 and 13)",
                  "expected them within the " + std::to_string(f.job.settings.tax_output_count) +
                      " tax outputs"});
    for (int k = 1; k <= count; ++k)
      table_at(p.user_tax, "user_tax", h, g, k) =
          s.tax_outputs[static_cast<std::size_t>(first + k - 1)];
  }

  p.comexcc(h, g) = s.committed_expenditure[0];
  p.comexhs(h, g) = s.committed_expenditure[1];
  p.comexhl(h, g) = s.committed_expenditure[2];
  s.training_cost += s.other_spending;
  p.comexot(h, g) = s.training_cost;

  p.hsguret(h, g) = s.housing_results[0];
  p.hsgrret(h, g) = s.housing_results[1];
  p.hsgw(h, g) = s.housing_results[2];
  p.hsgmd(h, g) = s.housing_results[3];
  p.hsgmr(h, g) = s.housing_results[4];
  p.ninvinc(h, g) = s.housing_results[5];
  p.hsgtrans(h, g) = s.long_ownership_flag;
  // Uses the housing and investment cells written just above, so it must follow them; the
  // uncounted housing return hsguret stays out of the sum.
  p.prett(h, g) = p.labinc(h, g) + p.peninc(h, g) + p.hsgrret(h, g) + p.ninvinc(h, g);

  p.net(h, g) = s.net_income;
  // Position 7 is the eighth tax, outside the seven summed below, so nic is not part of the amount
  // added to taxagg.
  p.nic(h, g) = s.taxes[7];
  double benefits = 0.0, taxes = 0.0;
  for (int k = 1; k <= 7; ++k) {
    const std::size_t at = static_cast<std::size_t>(k - 1);
    p.ben(h, g, k) = s.benefits[at];
    p.tax(h, g, k) = s.taxes[at];
    benefits += s.benefits[at];
    taxes += s.taxes[at];
  }
  p.taxagg(h, g) += taxes;  // on top of the tax on the period's pension lump sums
  p.benagg(h, g) = benefits;

  if (o.SimulationFrameOptions(62) > 0.5) {
    const ReducedFormWork& rf = f.work.reduced_form;
    if (!rf.allocated() || h > rf.consumption_ratio.size())
      internal_error("the forward step finds no reduced-form consumption share for row " +
                     std::to_string(h));
    // Consumption is what the share of net income leaves after the four committed amounts stored
    // above: a share of 0.9, net income of 500 and commitments of 150 give 300.
    // ExpectationOptions(11) is the floor.
    p.cons(h, g) =
        std::max(o.ExpectationOptions(11), rf.consumption_ratio(h) * p.net(h, g) - p.comexcc(h, g) -
                                               p.comexhl(h, g) - p.comexhs(h, g) - p.comexot(h, g));
  }

}

// With the option off, the call returns at once and leaves the individual amounts as they were.
void split_individual_consumption(ForwardStep& f) {
  if (f.job.options.ConsumptionOptions(1) <= 0.5) return;
  compute_individual_consumption(f.job, f.h, f.g, f.g, age(f), state_pension_age(f),
                                 f.s.education_level);
}
