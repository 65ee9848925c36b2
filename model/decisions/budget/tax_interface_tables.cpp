/*
 * Turns calendar years and ages into 1-based table positions and reads one financial series,
 * stopping the run with the caller's `what` in the message when a position does not exist. Callers
 * obtain the year index first and pass it on to financial_year_value.
 */
#include "decisions/budget/tax_interface_tables.h"

#include <string>

#include "core/fatal.h"
#include "core/job.h"
#include "core/nint.h"

int tax_table_year_index(const Job& job, int year, const char* what) {
  const DerivedParameters& d = job.derived;
  const int index = year - d.first_series_year + 1;
  const int year_count = d.last_series_year - d.first_series_year + 1;
  if (index < 1 || index > year_count)
    fatal_stop({std::string("tax interface: year ") + std::to_string(year) + " of " + what +
                    " lies outside the derived per-year tables",
                "expected a year from " + std::to_string(d.first_series_year) + " to " +
                    std::to_string(d.last_series_year)});
  return index;
}

int tax_table_age_index(const Job& job, int age, const char* what) {
  // Options are stored as doubles, so the first age is rounded to an integer before it is used as
  // the origin; with a first age of 20, age 45 gives index 26.
  const int first_age = nint(job.options.ModelOptions(6));
  const int index = age - first_age + 1;
  if (index < 1 || index > job.settings.age_count)
    fatal_stop({std::string("tax interface: age ") + std::to_string(age) + " of " + what +
                    " lies outside the ages of the job",
                "expected an age from " + std::to_string(first_age) + " to " +
                    std::to_string(first_age + job.settings.age_count - 1)});
  return index;
}

double financial_year_value(const Job& job, int year_idx, int column, const char* what) {
  const Array2<double>& table = job.derived.FinancialYearTable;
  if (column > table.extent(2))
    fatal_stop({std::string("tax interface: ") + what + " reads financial series " +
                    std::to_string(column) + " of the fifth financial table",
                "expected at least " + std::to_string(column) + " series, found " +
                    std::to_string(table.extent(2))});
  // The index was already checked against the series years, so a shorter table means that the
  // derived tables disagree with each other, which is an internal error and not a wrong setting.
  if (year_idx < 1 || year_idx > table.extent(1))
    internal_error("financial year table shorter than the derived per-year series");
  return table(year_idx, column);
}
