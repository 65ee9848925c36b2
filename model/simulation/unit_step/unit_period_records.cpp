/*
 * Turns an age index and a cohort position into the period record, then derives from that record
 * the retirement window and the return and uprating factors that the unit steps read. The order
 * matters: the factors take their year, age, years since the base and state pension age from
 * elements 3, 6, 7 and 10, so the record must be filled first. Nothing here writes to the job;
 * results are returned by value, and a missing risky return stops the run.
 */
#include "simulation/unit_step/unit_period_records.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/pension_cohort.h"
#include "numerics/age_year_pension_ages.h"

namespace {

// The standardised risky-return shock of the calendar year.
double risky_return_shock(const Job& job, int year) {
  const Vec1<double>& series = job.derived.MacroYearSeries(1);
  const std::int64_t entry = static_cast<std::int64_t>(year) - job.derived.first_series_year + 1;
  // Entries count from 1 at the first series year. The negated comparison also rejects NaN, and
  // zero or negative returns must stop here because the logarithm follows.
  if (entry < 1 || entry > series.size() || !(series(entry) > 0.0))
    fatal_stop({"the returns of the benefit units in " + std::to_string(year) +
                    " need the risky return of that year",
                "expected a positive entry " + std::to_string(entry) +
                    " of the risky-return series, which holds " + std::to_string(series.size()) +
                    " years from " + std::to_string(job.derived.first_series_year)});
  const OptionRecord& eo = job.options.ExpectationOptions;
  return (std::log(series(entry)) - std::log(eo(8))) / eo(9);
}

}  // namespace

UnitPeriodRecord unit_period_record(const Job& job, int age_index, double cohort_position,
                                    int direction, int policy_flag_1, int policy_flag_2) {
  UnitPeriodRecord r;
  r(1) = direction;
  // The backward step sets this to 1 for its alternative turn and back to 0 for the ordinary one.
  r(2) = 0;
  r(4) = policy_flag_1;
  r(5) = policy_flag_2;
  derive_age_year_and_pension_ages(job, age_index, cohort_position, r(3), r(6),
                                   {.years_since_model_base = &r(7),
                                    .years_since_policy_base = &r(8),
                                    .years_since_first_simulated = &r(9),
                                    .state_pension_age = &r(10),
                                    .state_pension_age_rule = &r(11),
                                    .earliest_pension_age = &r(12),
                                    .retirement_threshold_regime2 = &r(13),
                                    .retirement_threshold_regime3 = &r(14),
                                    .latest_pension_age = &r(15),
                                    .wage_penalty_age = &r(16)});
  return r;
}

int retirement_state_age(const Job& job) {
  const OptionRecord& eo = job.options.EmploymentOptions;
  return eo(12) > 0.5 ? job.settings.earliest_pension_age : nint(eo(9));
}

RetirementWindow unit_retirement_window(const Job& job, const UnitPeriodRecord& record) {
  // With the timetables on, the window follows the unit's own cohort; otherwise one window serves
  // all units.
  if (job.options.PolicyParameters(44) > 0.5) return {record(12), record(15)};
  return {retirement_state_age(job), nint(job.options.ModelOptions(5))};
}

UpratingYears uprating_years(int Y, int L) {
  UpratingYears u;
  if (Y >= 0) {
    u.before = std::min(Y, std::max(0, L));
    // The clamp keeps both parts within 0 and Y, and they sum to Y. With Y = 10, pensionable age
    // 66 and age 70, L is 5, giving 5 years before and 5 after.
    u.after = Y - u.before;
  } else {
    // Years ahead of the base split into negative counts: Y = -3 at age 63 with pensionable age 66
    // gives L = -1, so after is -1 and before is -2.
    u.after = std::min(0, std::max(Y, L));
    u.before = Y - u.after;
  }
  return u;
}

UnitPeriodFactors unit_period_factors(const Job& job, std::int32_t row, int age_index,
                                      const UnitPeriodRecord& record) {
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& eo = o.ExpectationOptions;
  const OptionRecord& se = o.SelfEmploymentOptions;
  const bool risky_pension = o.ModelOptions(11) * po(181) > 0.1;
  const bool risky_savings = eo(27) * o.ModelOptions(47) > 1e-5;
  const bool risky_business = se(1) * se(3) * se(5) > 0.5;
  // The shock is read only when a return depends on it.
  const double z =
      risky_pension || risky_savings || risky_business ? risky_return_shock(job, record(6)) : 0.0;

  UnitPeriodFactors f{};
  const double K = po(182);
  // Subtracting half of K squared keeps the mean return at 1 + po(180) when z is standard normal;
  // the two returns below have no such term.
  f(1) = risky_pension ? std::exp(std::log(1.0 + po(180)) - K * K / 2.0 + K * z) : 1.0 + po(180);
  f(2) = risky_savings ? std::exp(std::log(eo(26)) + eo(27) * z) : eo(26);
  f(3) = risky_business ? std::exp(std::log(1.0 + se(8)) + se(9) * z) : 1.0 + se(8);
  const int Y = record(7);
  const UpratingYears u = uprating_years(Y, record(10) - record(3) - 1 + Y);
  f(4) = u.before;
  f(5) = u.after;
  // Negative counts make these powers divide, taking the uprating back out.
  f(6) = std::pow(1.0 + po(101), u.before) * std::pow(1.0 + po(102), u.after);
  f(13) = resolve_pension_cohort_position(job, row, age_index);
  return f;
}
