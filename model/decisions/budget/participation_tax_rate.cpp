/*
 * Prices taking up full-time work by running the whole tax calculation on paired cases that differ
 * only in one adult's employment code. Each run goes from codes to shares of full-time work, to
 * earnings, to tax inputs, to tax outputs and finally to net income. The entry point subtracts the
 * two net incomes of a pair and divides by the earnings of its full-time case. The first adult's
 * pair is run in each call, the second adult's only for a couple with model option 18 on.
 */
#include "decisions/budget/participation_tax_rate.h"

#include <algorithm>
#include <array>
#include <vector>

#include "decisions/budget/tax_input_builder.h"
#include "numerics/employment_hours.h"

namespace {

// Earnings travel with the net income because the rate divides by what the adult earns in the
// full-time case, which is known only after the hours calculation.
struct CaseResult {
  double net_income = 0.0;
  double earnings1 = 0.0, earnings2 = 0.0;
};

// One complete pass for a pair of codes. It raises `calls` by one, so a result ends with 2 tax
// calls, or 4 when the second adult is covered.
CaseResult net_income_at(const Job& job, const ParticipationTaxRateInputs& in, double code1,
                         double code2, TaxVarsRoutine* routine, int& calls) {
  const JobOptions& o = job.options;
  EmploymentHoursAndShares shares;
  compute_employment_hours_and_shares(job, in.age, in.pension_age, code1, code2, in.adults, shares);
  CaseResult r;
  r.earnings1 = shares.earnings_share1 * in.full_time_earnings;
  r.earnings2 = shares.earnings_share2 * in.full_time_earnings;

  TaxPrepArguments a;
  a.age = in.age;
  a.year = in.year;
  a.pension_age = in.pension_age;
  a.liquid_wealth = in.liquid_wealth;
  a.isa_balance = in.isa_balance;
  a.isa_contribution = in.isa_contribution;
  a.wage_rate = in.wage_rate;
  a.earnings1 = r.earnings1;
  a.earnings2 = r.earnings2;
  a.pension_income = in.pension_income;
  a.state_pension_income = in.state_pension_income;
  a.wealth_return_factor = in.wealth_return_factor;
  a.housing_return_factor = in.housing_return_factor;
  a.borrowing_rate = in.borrowing_rate;
  a.borrowing_rate_ceiling = in.borrowing_rate_ceiling;
  a.employment1 = code1;
  a.employment2 = code2;
  a.education = in.education;
  a.health1 = in.health1;
  a.health2 = in.health2;
  a.pension_status = in.pension_status;
  a.caring = 0.0;  // whatever the caller's unit does
  a.adults = in.adults;
  a.children = in.children;
  a.ni_switch = in.ni_switch;
  a.tax_residual_switch = 1;  // the residual is always added
  a.takeup_draw = in.takeup_draw;
  a.ownership_draw = in.ownership_draw;
  a.mortgage_draw = in.mortgage_draw;
  a.other_income = in.other_income;
  a.self_employment = in.self_employment;
  a.child_values_a = in.child_values_a;
  a.child_values_b = in.child_values_b;
  a.child_ages = in.child_ages;
  TaxPrepOptional optional;
  optional.element117_amount = in.element117_amount;
  optional.pair_flag = in.pair_flag;
  optional.element118_amount = in.element118_amount;

  std::array<double, kTaxInputCount> inputs{};
  double other_committed = 0.0;
  TAX_PREP(job, a, inputs, other_committed, optional);
  const int output_count = job.settings.tax_output_count;
  // The buffer has at least 20 slots even when fewer outputs are asked for, while the tax routine
  // and the split are both given `output_count`.
  std::vector<double> outputs(static_cast<std::size_t>(std::max(output_count, 20)), 0.0);
  TAX_WRP(in.age, in.year, kTaxInputCount, inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          outputs.data(), output_count, routine);
  ++calls;
  TaxOutputsInModelPrices split;
  split_tax_outputs_to_model_prices(
      job, std::span<double>(outputs.data(), static_cast<std::size_t>(output_count)), split);
  r.net_income = split.net_income;
  return r;
}

// 1 - gain / earnings, and 0 where there are no full-time earnings to keep.
double rate_of(double gain, double earnings) {
  // There is no clamping: a gain of 13000 on earnings of 20000 gives 0.35, and a gain larger than
  // the earnings gives a negative rate.
  return earnings != 0.0 ? 1.0 - gain / earnings : 0.0;
}

}  // namespace

ParticipationTaxRates PART_TAX_RATE(const Job& job, const ParticipationTaxRateInputs& in,
                                    TaxVarsRoutine* routine) {
  // Codes run from 0 for no work, so the highest is one less than the number of options: with 3
  // options, full time is code 2.
  const double full_time = employment_option_count(job.options.EmploymentOptions) - 1;
  ParticipationTaxRates out;
  const CaseResult y1 = net_income_at(job, in, 0.0, in.employment2, routine, out.tax_calls);
  const CaseResult y2 = net_income_at(job, in, full_time, in.employment2, routine, out.tax_calls);
  out.adult1 = rate_of(y2.net_income - y1.net_income, y2.earnings1);
  // `adults` is a double, so 1.5 separates one adult from two.
  if (in.adults > 1.5 && job.options.ModelOptions(18) > 0.5) {
    const CaseResult y3 = net_income_at(job, in, in.employment1, 0.0, routine, out.tax_calls);
    const CaseResult y4 = net_income_at(job, in, in.employment1, full_time, routine, out.tax_calls);
    out.adult2 = rate_of(y4.net_income - y3.net_income, y4.earnings2);
  }
  return out;
}
