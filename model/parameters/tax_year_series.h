#pragma once
// The three per-year series that every caller of TAX_PREP passes as tax
// inputs 15 to 17, at one series year: the housing return factor
// (MacroYearSeries member 2), the borrowing rate without debt and the rate at
// the debt ceiling. The financial workbook's items 4 and 5 are these two rates
// in that order; the derivation holds item 5 as member 4 and item 4 as member
// 5, and the solver's long-run rates, ExpectationOptions 6 and 7, are the means
// of items 4 and 5. Reading both through here keeps the rules solved and the
// units taxed at the same rate.

#include "parameters/derived_parameters.h"

struct TaxYearSeries {
  double housing_return_factor = 0.0;
  double borrowing_rate = 0.0;          // without debt: financial item 4
  double borrowing_rate_ceiling = 0.0;  // at the debt ceiling: financial item 5
};

// The entries of series year `year_index` (calendar year - first_series_year
// + 1); a year outside a series is a broken invariant and stops.
TaxYearSeries tax_year_series(const DerivedParameters& d, int year_index);
