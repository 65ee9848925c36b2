/*
 * Changes option values in place during a load: wage profiles by age, a couples parameter, a
 * pension option and three pension amounts. The couples parameter and the pension amounts are
 * overwritten with results computed from themselves, so those steps must run once per load, on
 * freshly read records. The schedules must already have a row for each model age.
 */
#include "jobs/load_option_updates.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

void derive_wage_profile_schedules(Job& job) {
  JobOptions& o = job.options;
  const OptionRecord& w2 = o.WageEquation2Parameters;
  AgeSchedules& a = o.schedules;
  const int ages = job.settings.age_count;
  // If neither branch applies, columns 16 and 17 keep the values they were loaded with.
  if (w2(1) > 0.5) {
    for (int i = 1; i <= ages; ++i) {
      const double age = o.ModelOptions(6) + i - 1;
      a.column17(i) = std::exp(w2(23) * age + w2(20));
      a.column16(i) = std::exp(w2(8) * age + w2(7));
    }
  } else if (!(o.WageEquationParameters(1) > 0.5) && o.ModelOptions(58) < 0.5) {
    for (int i = 1; i <= ages; ++i) {
      a.column16(i) = o.SinglesParameters(7);
      a.column17(i) = o.CouplesParameters(14);
    }
  }
}

void adjust_couple_and_pension_options(Job& job) {
  JobOptions& o = job.options;
  OptionRecord& cp = o.CouplesParameters;
  // A mean of the given value and 1, weighted by cp(16): 3 with weight 0.25 becomes 0.75 + 0.75 =
  // 1.5.
  cp(17) = cp(17) * cp(16) + 1.0 - cp(16);
  const OptionRecord& mo = o.ModelOptions;
  if (mo(18) < 0.5 || mo(11) + mo(26) < 0.5) o.PensionOptions(17) = 0.0;
}

void derive_pension_scale_value(Job& job) {
  JobOptions& o = job.options;
  JobSettings& s = job.settings;
  const Array2<double>& annuity = job.derived.AgeYearDemographicProfiles(2);
  // Rows count from 1 at the first model age: age 66 with first age 20 is row 47.
  const long long age_index = static_cast<long long>(s.earliest_pension_age) - nint(o.ModelOptions(6)) + 1;
  const bool in_table = age_index >= 1 && age_index <= annuity.extent(1) && annuity.extent(2) >= 1;
  // Nothing else reads the value: without the table entry it stays undefined.
  s.pension_scale_value = in_table ? annuity(age_index, 1) : std::numeric_limits<double>::quiet_NaN();
  if (o.PensionOptions(16) >= 0.5) return;
  if (!in_table)
    fatal_stop({"the earliest pension age " + std::to_string(s.earliest_pension_age) +
                    " is outside the ages of the annuity factors (age index " +
                    std::to_string(age_index) + ", the table has " +
                    std::to_string(annuity.extent(1)) + " ages from ModelOptions element 6),",
                "so PensionOptions elements 39 to 41 cannot be put in annuity units"});
  // The first test catches zero, the second NaN and infinity.
  if (!(s.pension_scale_value != 0.0) || !std::isfinite(s.pension_scale_value))
    fatal_stop({"the annuity factor at the earliest pension age " +
                    std::to_string(s.earliest_pension_age) + " is " +
                    std::to_string(s.pension_scale_value) + ",",
                "so PensionOptions elements 39 to 41 cannot be divided by it"});
  // With a factor of 2, an amount of 104 becomes 104 / 2 / 52 = 1.
  for (int e : {39, 40, 41}) o.PensionOptions(e) = o.PensionOptions(e) / s.pension_scale_value / 52.0;
}
