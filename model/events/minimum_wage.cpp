/*
 * Finds the age band, then multiplies its option factor by its yearly table entry.
 */
#include "events/minimum_wage.h"

#include "core/nint.h"
#include "events/event_table_reads.h"

double minimum_hourly_wage(const Job& job, std::int32_t age, std::int32_t calendar_year) {
  const OptionRecord& e = job.options.EmploymentOptions;
  // An age equal to a limit falls into the next band.
  const int band = age < nint(e(38)) ? 1 : age < nint(e(39)) ? 2 : age < nint(e(40)) ? 3 : 4;
  const int year_index = calendar_year - job.derived.first_series_year + 1;
  return e(42 + band) *
         table_at(job.derived.FinancialYearTable, "FinancialYearTable", year_index, band);
}
