/*
 * Turns one unit's current state into a tax calculation and stores the results. TAX_PREP converts
 * the argument block into x.tax_inputs and hands back side amounts through pointers, TAX_WRP works
 * from that array into the outputs, and the split fills x.split from them. The order is fixed,
 * since each call needs what the one before it filled. Wealth, earnings and contributions must
 * already be in the context, and pension income in the store.
 */
#include "simulation/backward/backward_tax_pass.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/event_table_reads.h"
#include "parameters/tax_year_series.h"

void run_backward_tax_pass(BackwardStep& b) {
  Job& job = b.job;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  BackwardStepContext& x = b.x;
  const int row = b.row, c = b.c, t = b.t;
  const bool working = !x.retired;

  const int groups = job.settings.child_group_count;
  // Groups count from 1 but slots from 0, so group 1 fills slot 0. An absent store array writes
  // zeros, so no earlier value survives in the slots in use.
  for (int k = 1; k <= groups; ++k) {
    x.children[static_cast<std::size_t>(k - 1)] = s.nk_all.present() ? s.nk_all(row, c, k) : 0.0;
    x.disabled_children[static_cast<std::size_t>(k - 1)] =
        s.nkd_all.present() ? s.nkd_all(row, c, k) : 0.0;
  }

  const DerivedParameters& d = job.derived;
  const Innovations& innov = job.innovations;
  TaxPrepArguments in;
  in.age = x.age;
  in.year = x.year;
  in.pension_age = b.record(10);
  in.state_pension_addition_single = 0.0;
  in.state_pension_addition_couple = 0.0;
  in.liquid_wealth = x.wealth;
  in.isa_balance = x.isa_balance;
  in.isa_contribution = x.isa_contribution;
  in.wage_rate = working ? x.wage_rate : 0.0;
  in.earnings1 = working ? x.earnings1 : 0.0;
  in.earnings2 = working ? x.earnings2 : 0.0;
  in.pension_income = s.peninc(row, t);
  in.state_pension_income = x.state_pension_income;
  in.wealth_return_factor = x.return_factor;
  const TaxYearSeries series = tax_year_series(d, x.year_index);
  in.housing_return_factor = series.housing_return_factor;
  in.borrowing_rate = series.borrowing_rate;
  in.borrowing_rate_ceiling = series.borrowing_rate_ceiling;
  in.employee_contribution1 = working ? x.op_employee : 0.0;
  in.employee_contribution2 = working ? x.pp_employee : 0.0;
  in.total_contribution1 = working ? x.op_total : 0.0;
  in.total_contribution2 = working ? x.pp_total : 0.0;
  in.employment1 = working ? s.emp1(row, t) : 0.0;
  in.employment2 = working ? s.emp2(row, t) : 0.0;
  in.education = x.graduate;
  in.health1 = x.health;
  in.health2 = 1.0;
  in.pension_status = x.disability;
  in.caring = x.carer;
  in.adults = s.na(row, c);
  in.children = s.nk(row, c);
  in.ni_switch = working ? x.contracted_out : 0;
  in.tax_residual_switch = 1;
  // The three draws are looked up by age index, not by the store columns c or t.
  in.takeup_draw = table_at(innov.take_up_draws, "take-up draws (innovation 12)", row, x.age_index);
  in.ownership_draw =
      table_at(innov.home_ownership_draws, "home-ownership draws (innovation 13)", row, x.age_index);
  in.mortgage_draw = table_at(innov.mortgage_draws, "mortgage draws (innovation 14)", row, x.age_index);
  in.other_income = x.isa_interest;
  in.self_employment = working ? held_or_zero(s.semp, row, c) : 0.0;
  // A negative count would wrap to a huge span length once cast to size_t, so it is clamped to 0
  // first.
  const std::size_t n_groups = static_cast<std::size_t>(std::max(groups, 0));
  in.child_values_a = std::span<const double>(x.children.data(), n_groups);
  in.child_values_b = std::span<const double>(x.disabled_children.data(), n_groups);
  in.child_ages = std::span<const int>(b.work.child_group_age_offsets.data(),
                                       static_cast<std::size_t>(b.work.child_group_age_offsets.size()));

  // Starting at zero means an amount that TAX_PREP leaves unset is stored as zero.
  double hsguret = 0.0, hsgrret = 0.0, hsgw = 0.0, hsgmd = 0.0, hsgmr = 0.0, ninvinc = 0.0;
  TaxPrepOptional optional;
  optional.housing_return_uncounted = &hsguret;
  optional.housing_return_counted = &hsgrret;
  optional.gross_housing_value = &hsgw;
  optional.mortgage_debt = &hsgmd;
  optional.mortgage_cost = &hsgmr;
  optional.investment_income = &ninvinc;
  // Unlike the locals above, this result goes straight into the context.
  optional.element117_amount = &x.inheritance;
  x.other_committed = 0.0;
  TAX_PREP(job, in, std::span<double>(x.tax_inputs.data(), x.tax_inputs.size()), x.other_committed,
           optional);

  const int output_count = job.settings.tax_output_count;
  const std::span<double> outputs(x.tax_outputs.data(), static_cast<std::size_t>(output_count));
  // Clears the previous pass's values, so an entry the routine does not write reads as zero.
  std::fill(outputs.begin(), outputs.end(), 0.0);
  TAX_WRP(x.age, x.year, kTaxInputCount, x.tax_inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          outputs.data(), output_count, b.work.tax_routine);
  split_tax_outputs_to_model_prices(job, outputs, x.split);

  if (s.user_tax.present() && b.work.user_tax_count > 0) {
    // The rounded parameter is used as a zero-based position: with first = 20, tax 1 reads
    // outputs[20] and tax 3 reads outputs[22]. So first + user_tax_count must not exceed
    // output_count. These values are copied as they stand, without passing through the split.
    const int first = nint(o.PolicyParameters(12));
    for (int j = 1; j <= b.work.user_tax_count; ++j)
      s.user_tax(row, t, j) = outputs[static_cast<std::size_t>(first + j - 1)];
  }
  s.comexcc(row, t) = x.split.cost1;
  s.comexhs(row, t) = x.split.cost2;
  s.comexhl(row, t) = x.split.cost3;
  // Comes from TAX_PREP, not from the split like the three costs above.
  s.comexot(row, t) = x.other_committed;
  s.hsgmd(row, t) = hsgmd;
  s.hsgmr(row, t) = hsgmr;
  s.hsgrret(row, t) = hsgrret;
  s.hsguret(row, t) = hsguret;
  s.hsgw(row, t) = hsgw;
  s.ninvinc(row, t) = ninvinc;
  s.net(row, t) = x.split.net_income;
}
