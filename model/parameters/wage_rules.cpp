/*
 * Computes table numbers, retirement penalties and yearly wage levels from its arguments alone,
 * keeping no state between calls.
 */
#include "parameters/wage_rules.h"

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

int entry_wage_table(bool stage_completed, bool longer_study, bool couple) {
  // A completed stage with longer study and a couple gives 1 + 0 + 2 + 1 = 4; without the
  // completed stage it gives 8.
  return 1 + (stage_completed ? 0 : 4) + (longer_study ? 2 : 0) + (couple ? 1 : 0);
}

double retirement_wage_penalty(const OptionRecord& E, int age) {
  if (age >= nint(E(13))) return E(15);
  // Equal ages must leave here, because the ramp below divides by their difference.
  if (E(13) == E(9)) return E(14);
  return E(14) + (E(15) - E(14)) * (age - E(9)) / (E(13) - E(9));
}

double next_year_retirement_wage_penalty(const OptionRecord& E, int age) {
  if (age >= nint(E(13))) return E(15);
  if (E(13) == E(9)) return retirement_wage_penalty(E, age + 1);
  // With penalties 0.1 and 0.3 over ages 50 to 60, age 55 gives 0.2 + 0.02 = 0.22.
  return retirement_wage_penalty(E, age) + (E(15) - E(14)) / (E(13) - E(9));
}

double wage_year_factor(const Job& job, bool graduate, int year) {
  const bool education = job.options.ModelOptions(62) > 0.5;
  const int member = !education ? 7 : graduate ? 9 : 8;
  const Vec1<double>& series = job.derived.MacroYearSeries(member);
  // Indices are 1-based: a series starting in 2000 holds 2002 at index 3.
  const int index = year - job.derived.first_series_year + 1;
  if (index < 1 || index > series.size())
    fatal_stop({format("the wage level of %d is read from MacroYearSeries %d (%s), which holds "
                       "%lld years from %d",
                       year, member,
                       member == 7   ? "the wage level"
                       : member == 9 ? "the graduate wage level"
                                     : "the non-graduate wage level",
                       static_cast<long long>(series.size()), job.derived.first_series_year),
                "expected a wage level for every year of the life course"});
  return series(index);
}
