/*
 * Sizes the derived per-year and per-age tables of a job with neutral values, and turns calendar
 * years and ages into one-based rows of those tables. The fill sets the first year and the row
 * count, and the year lookup reads both back, so the tables must be sized before a year is looked
 * up. A year or age out of range stops the run, so it never becomes a row number.
 */
#include "decisions/tax_interface_tables.h"

#include <algorithm>
#include <initializer_list>

#include "core/fatal.h"
#include "core/job.h"
#include "core/nint.h"

namespace {

// Years before and after the job's own years that the neutral tables also
// hold, so a cohort born before the first simulated year still finds its rows.
constexpr int kNeutralYearMargin = 120;

}  // namespace

void fill_neutral_tax_interface_tables(Job& job) {
  const JobOptions& o = job.options;
  const int first_age = nint(o.ModelOptions(6));
  const int last_age = nint(o.ModelOptions(7));
  const std::initializer_list<int> years = {nint(o.ModelOptions(12)),
                                            nint(o.PolicyParameters(9)),
                                            nint(o.SimulationFrameOptions(3)),
                                            nint(o.SimulationFrameOptions(10)) + first_age,
                                            nint(o.SimulationFrameOptions(11)) + first_age,
                                            nint(o.SimulationFrameOptions(10)) + last_age,
                                            nint(o.SimulationFrameOptions(11)) + last_age};
  // The margin is applied at both ends. If the listed years run from 2000 to 2080, row 1 is 1880
  // and there are 2080 + 120 - 1880 + 1 = 321 rows, the last being 2200.
  const int first_year = std::min(years) - kNeutralYearMargin;
  const int year_count = std::max(years) + kNeutralYearMargin - first_year + 1;
  // An age count of zero still gives one row, and a health option of 0 still gives one state, so
  // state 1 below exists.
  const int ages = std::max(job.settings.age_count, 1);
  const int health_states = std::clamp(nint(o.HealthOptions(1)), 1, 10);

  TaxInterfaceTables& t = job.tax_tables;
  t.first_series_year = first_year;
  // year_count() is the length of this vector, so the other per-year tables must have the same
  // number of rows.
  t.price_index.resize(year_count);
  t.price_index.fill(1.0);
  t.FinancialYearTable.resize(year_count, 11);
  t.FinancialYearTable.fill(1.0);
  t.CommittedExpenditureBandFactors.resize(year_count, 7);
  t.health_transitions.resize(ages, health_states, 3, 3);
  for (int age_idx = 1; age_idx <= ages; ++age_idx)
    for (int c = 1; c <= 3; ++c) t.health_transitions(age_idx, 1, c, 3) = 1.0;
  for (Array2<double>& residuals : t.TaxResidualProfiles) residuals.resize(ages, year_count);
}

int tax_table_year_index(const TaxInterfaceTables& tables, int year, const char* what) {
  // With 1880 in row 1 and 321 rows, 2020 gives 141, while 1879 gives 0 and 2201 gives 322, which
  // both stop.
  const int index = year - tables.first_series_year + 1;
  if (index < 1 || index > tables.year_count())
    fatal_stop({std::string("tax interface: year ") + std::to_string(year) + " of " + what +
                    " lies outside the derived per-year tables",
                "expected a year from " + std::to_string(tables.first_series_year) + " to " +
                    std::to_string(tables.first_series_year + tables.year_count() - 1)});
  return index;
}

int tax_table_age_index(const Job& job, int age, const char* what) {
  const int first_age = nint(job.options.ModelOptions(6));
  const int index = age - first_age + 1;
  // The bound is the job's age count, not the table's extent: with a count of 0 every age stops,
  // although the fill made one row.
  if (index < 1 || index > job.settings.age_count)
    fatal_stop({std::string("tax interface: age ") + std::to_string(age) + " of " + what +
                    " lies outside the ages of the job",
                "expected an age from " + std::to_string(first_age) + " to " +
                    std::to_string(first_age + job.settings.age_count - 1)});
  return index;
}
