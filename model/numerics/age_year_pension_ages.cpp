/*
 * Turns an age index and a cohort position into an age, a birth year and a calendar year, then
 * looks up the requested pension ages. The birth year is the link between the two halves: it fixes
 * the calendar year and is also what the schedule rules are tested against. The job is only read,
 * and results go out through references and optional pointers.
 */
#include "numerics/age_year_pension_ages.h"

#include "core/nint.h"

namespace {

// Six rules pair a calendar year with an age (element offsets from the first
// element of the schedule). Rules 1-3 hold when the cohort reaches the age in or
// before the year, rules 4-6 when it reaches it before the year.
struct ScheduleRule {
  int year_offset;
  int age_offset;
  int year_lag;
};
// Tried from first to last, so the order is the priority and the index plus 1 is the rule number
// reported. The offsets must match the layout of the PolicyParameters blocks.
constexpr ScheduleRule kRules[6] = {{6, 7, 0}, {4, 5, 0}, {2, 3, 0},
                                    {9, 0, 1}, {11, 10, 1}, {13, 12, 1}};
constexpr int kDefaultAgeOffset = 14;
constexpr int kNoAge = 999;

// Spreads birth years evenly from element 11 (position 1) to element 10 (last position) and
// rounds. With 1950, 1990 and 5 cohorts, position 1.5 gives 1950 + 0.5 / 4 * 40 = 1955. Element 12
// must not be 1 in this branch, as it would divide by zero.
std::int32_t cohort_birth_year(const Job& job, double cohort_position) {
  const OptionRecord& frame = job.options.SimulationFrameOptions;
  if (job.settings.birth_cohort_count >= 2) {
    const double first = frame(11), last = frame(10), cohorts = frame(12);
    return nint(first + (cohort_position - 1.0) / (cohorts - 1.0) * (last - first));
  }
  return nint(frame(10));
}

}  // namespace

// Returns the first rule that holds, otherwise the default age as rule 7. The default is returned
// as it stands, without the test for 999.
ScheduleAge pension_schedule_age(const OptionRecord& policy, int first_element,
                                 std::int32_t birth_year) {
  for (int rule = 0; rule < 6; ++rule) {
    const std::int32_t year = nint(policy(first_element + kRules[rule].year_offset));
    const std::int32_t age = nint(policy(first_element + kRules[rule].age_offset));
    // For a cohort born in 1955 and age 65, year 2020 satisfies rules 1 to 3 (65 >= 65) but not
    // rules 4 to 6 (64 >= 65 fails), which need 2021.
    if (age != kNoAge && year - birth_year - kRules[rule].year_lag >= age) return {age, rule + 1};
  }
  return {nint(policy(first_element + kDefaultAgeOffset)), 7};
}

void derive_age_year_and_pension_ages(const Job& job, std::int32_t age_index,
                                      double cohort_position, std::int32_t& age,
                                      std::int32_t& calendar_year,
                                      const AgeYearOptionalOutputs& outputs) {
  const JobOptions& options = job.options;
  // The age index counts from 1, so index 1 is the first model age itself.
  age = age_index + nint(options.ModelOptions(6)) - 1;
  const std::int32_t birth_year = cohort_birth_year(job, cohort_position);
  calendar_year = age + birth_year;

  if (outputs.years_since_model_base)
    *outputs.years_since_model_base = calendar_year - nint(options.ModelOptions(12));
  if (outputs.years_since_policy_base)
    *outputs.years_since_policy_base = calendar_year - nint(options.PolicyParameters(9));
  if (outputs.years_since_first_simulated)
    *outputs.years_since_first_simulated =
        calendar_year - nint(options.SimulationFrameOptions(3));

  const OptionRecord& policy = options.PolicyParameters;
  if (outputs.state_pension_age || outputs.state_pension_age_rule) {
    const ScheduleAge spa = pension_schedule_age(policy, kStatePensionAgeSchedule, birth_year);
    if (outputs.state_pension_age) *outputs.state_pension_age = spa.age;
    if (outputs.state_pension_age_rule) *outputs.state_pension_age_rule = spa.rule;
  }
  const bool penalty_from_pension_age = options.EmploymentOptions(12) > 0.5;
  // One lookup serves both outputs. It also runs when just the penalty age is wanted, provided
  // that age follows the pension age.
  if (outputs.earliest_pension_age || (outputs.wage_penalty_age && penalty_from_pension_age)) {
    const std::int32_t earliest =
        pension_schedule_age(policy, kEarliestPensionAgeSchedule, birth_year).age;
    if (outputs.earliest_pension_age) *outputs.earliest_pension_age = earliest;
    if (outputs.wage_penalty_age && penalty_from_pension_age) *outputs.wage_penalty_age = earliest;
  }
  if (outputs.wage_penalty_age && !penalty_from_pension_age)
    *outputs.wage_penalty_age = nint(options.EmploymentOptions(9));
  if (outputs.retirement_threshold_regime2)
    *outputs.retirement_threshold_regime2 =
        pension_schedule_age(policy, kRegime2ThresholdSchedule, birth_year).age;
  if (outputs.retirement_threshold_regime3)
    *outputs.retirement_threshold_regime3 =
        pension_schedule_age(policy, kRegime3ThresholdSchedule, birth_year).age;
  if (outputs.latest_pension_age)
    *outputs.latest_pension_age =
        pension_schedule_age(policy, kLatestPensionAgeSchedule, birth_year).age;
}
