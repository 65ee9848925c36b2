#pragma once
// The per-year series of the financial workbook ("FINANCIAL PARAMETERS.xls"):
// the nine macroeconomic series (risky return, safe return, price index, ...),
// the eight yearly wage-factor pairs and the committed-expenditure band
// factors, on the series years first_series_year..last_series_year. Where the
// job asks for it (ExpectationOptions element 10 below 0.5) six expectation
// elements are replaced by statistics of the workbook's series first.

#include <array>

#include "core/arrays.h"
#include "core/console.h"
#include "core/option_record.h"

// The financial tables outside the age-by-year block, as the loader hands them.
struct FinancialYearTables {
  const Array2<double>* year_series =
      nullptr;  // items 1-9: one row per year from year_series_first_year
  int year_series_first_year = 0;
  const Vec1<int>* first_year = nullptr;  // per financial table (entries 1 to 11 read here)
  const Vec1<int>* last_year = nullptr;
  const Array2<double>* wage_factor_years = nullptr;  // table 10: one row per year, 16 columns
  const Array2<double>* band_table =
      nullptr;  // table 11: two leading rows, then its years; 7 columns
};

struct FinancialYearSeriesOutputs {
  std::array<Vec1<double>, 9>* MacroYearSeries = nullptr;     // series year
  std::array<Array2<double>, 8>* YearWageFactors = nullptr;   // series year x 2
  Array2<double>* CommittedExpenditureBandFactors = nullptr;  // series year x 7
};

// The job's own interest rate (ExpectationOptions element 1, a gross factor)
// is one of the replaced elements: a job whose rate the workbook replaced by
// another says so on the console, with both values, so that a rate set in
// the job and silently not used is not taken for the rate of its runs. A
// blank element (0) is no rate of the job's: nothing is said.
void report_interest_rate_replacement(Console& console, double own_gross_rate,
                                      double replaced_gross_rate);

void derive_financial_year_series(const FinancialYearTables& tables, int first_series_year,
                                  int last_series_year, int fresh_population_flag,
                                  OptionRecord& ExpectationOptions,
                                  const OptionRecord& EconomyOptions,
                                  const FinancialYearSeriesOutputs& out);
