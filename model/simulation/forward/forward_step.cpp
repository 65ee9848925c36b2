#include "simulation/forward/forward_step.h"

#include <string>

#include "core/fatal.h"
#include "events/event_table_reads.h"
#include "simulation/forward/forward_budget.h"
#include "simulation/forward/forward_earnings.h"
#include "simulation/forward/forward_pensions.h"
#include "simulation/forward/forward_persons.h"
#include "simulation/forward/forward_step_reads.h"
#include "simulation/forward/forward_tax_benefit.h"
#include "simulation/forward/forward_unit_status.h"

using namespace forward_reads;

namespace {

// A period whose net income stays below this weekly amount while the unit's
// wealth is below kLowWealth is evaluated again, at most kMaxAttempts times.
constexpr double kLowNetIncome = 10.0;
constexpr double kLowWealth = 50.0;
constexpr int kMaxAttempts = 3;

void check_unit(const Job& job, const SimulationWork& work, std::int32_t h, std::int32_t g,
                const UnitPeriodRecord& record) {
  const PopulationStore& p = job.population;
  if (h < 1 || h > p.unit_count || g < 1 || g > p.years_held)
    internal_error("the forward step is asked for row " + std::to_string(h) + " in column " +
                   std::to_string(g) + " of " + std::to_string(p.unit_count) + " rows and " +
                   std::to_string(p.years_held) + " columns");
  if (work.age_index < 1 || work.age_index > job.settings.age_count)
    internal_error("the forward step is asked for age index " + std::to_string(work.age_index));
  if (record(3) != work.age_index + nint(job.options.ModelOptions(6)) - 1)
    internal_error("the period record of row " + std::to_string(h) + " gives age " +
                   std::to_string(record(3)) + " for age index " + std::to_string(work.age_index));
}

void pension_pot_bounds(ForwardStep& f) {
  f.s.op_pot_bound = next_upper(f, 5);
  f.s.pp_pot_bound = next_upper(f, 6);
  if (f.job.options.PensionOptions(17) > 0.5) {
    const double half_adults = f.job.population.na(f.h, f.g) * 0.5;
    f.s.op_pot_bound *= half_adults;
    f.s.pp_pot_bound *= half_adults;
  }
}

// One evaluation of the period from the values the steps before it produced.
void evaluate_period(ForwardStep& f) {
  ForwardStepContext& s = f.s;
  s.op_employee_contribution = 0.0;
  s.pp_employee_contribution = 0.0;
  s.op_contribution_total = 0.0;
  s.pp_contribution_total = 0.0;
  if (age(f) > last_work_age(f)) {
    retired_case_earnings(f);
    no_state_pension_accrual(f);
  } else {
    working_case_earnings(f);
    contribution_scheme_participation(f);
    labour_income_and_share(f);
    pension_contributions(f);  // with the earnings-related accrual after the conversion
    qualifying_years_accrual(f);
  }
  pension_income(f);
  state_pension_income_and_indexation(f);
  grow_pension_values(f);
  pension_bound_tests(f);
  evaluate_tax_benefit(f);
}

// The evaluation, repeated while the unit is left with too little to live on:
// first with the reference adult made to work (when it may), then with the
// benefit take-up draw set so that benefits are taken up. The changed
// employment and draw stay in the store and the innovations.
void evaluate_period_with_retries(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  const ForwardStepContext start = f.s;
  const bool may_work = age(f) < last_work_age(f) && start.wage_offer_now > 0.5;
  int attempt = 1;
  double saved_employment = 0.0;
  for (;;) {
    // Each attempt starts from the values before the first one; the default
    // contribution rate of the last attempt is kept, since next period's
    // scheme participation is judged against it before the contributions.
    const double default_rate = f.s.default_contribution_rate;
    f.s = start;
    f.s.default_contribution_rate = default_rate;
    f.s.attempt = attempt;
    f.s.saved_employment = saved_employment;
    evaluate_period(f);
    if (!(f.s.net_income < kLowNetIncome && p.w(f.h, f.g) < kLowWealth && attempt < kMaxAttempts))
      return;
    if (attempt == 1 && may_work) {
      saved_employment = p.emp1(f.h, f.g);
      p.emp1(f.h, f.g) = 1.0;
    } else {
      if (attempt > 1 && may_work) p.emp1(f.h, f.g) = saved_employment;
      table_at(f.job.innovations.take_up_draws, "take-up draws (innovation 12)", f.h,
               f.work.age_index) = 0.0;
    }
    ++attempt;
  }
}

}  // namespace

void simulate_bu_forward_step(Job& job, SimulationWork& work, std::int32_t h, std::int32_t g,
                              int precomputed_decisions, const UnitPeriodRecord& record,
                              const UnitPeriodFactors& factors, const AgeStateBounds& bounds) {
  check_unit(job, work, h, g, record);
  PopulationStore& p = job.population;
  const std::int32_t partner = p.spouse_link.present() ? p.spouse_link(h, g) : 0;
  check_partner_row(p, h, partner, "this period");
  ForwardStep f{job,    work,    h,      g, g + 1, partner, precomputed_decisions,
                record, factors, bounds, {}};
  const int A = age(f), LWA = last_work_age(f);

  // The period in its fixed order: pension status, receipt and rights at its
  // start, the persons, the evaluation and its stored results; the wealth
  // available at the end of the period; the consumption the unit keeps, with
  // the spending-based amounts computed from it; then, unless the column is
  // the last one held, the states of next period and their bounds. The last
  // column has no next period to write, but its consumption is held to the
  // unit's resources as every other period's is.
  pension_pot_bounds(f);
  pension_receipt_age_and_retirement(f);
  match_pension_status_at_marriage(f);
  pension_receipt(f);
  state_pension_rights_at_start(f);
  education_and_health_states(f);
  if (A <= LWA) {
    next_period_wage_factors(f);
    training_progress(f);
  }
  read_status_indicators(f);
  evaluate_period_with_retries(f);
  store_period_results(f);
  store_state_pension_income(f);

  const bool next_column = has_next_column(f);
  if (!next_column) {
    last_column_available_wealth(f);
  } else if (A < LWA) {
    next_human_capital(f);
    const OptionRecord& po = job.options.PensionOptions;
    if (po(14) > 0.5 && po(83) + po(84) + po(85) > 1e-5) compute_expected_next_wage(f);
    next_contribution_category(f, f.s.expected_next_wage);
    business_wealth_and_unemployment_account(f);
  } else {
    f.s.available_wealth = f.s.wealth_now;
  }
  next_savings_balance(f);
  keep_consumption_within_resources(f);
  split_individual_consumption(f);
  if (!next_column) return;

  next_state_pension_rights(f);
  next_pension_values(f);
  next_period_wealth(f);
  bound_savings_and_business(f);
  bound_qualifying_years(f);
  bound_next_pension_pots(f);
  pension_values_for_wealth(f);
  total_wealth(f);
}
