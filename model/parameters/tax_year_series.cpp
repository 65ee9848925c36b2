/*
 * Gathers one year's tax inputs from MacroYearSeries through a bounds-checked reader.
 */
#include "parameters/tax_year_series.h"

#include <string>

#include "core/fatal.h"

namespace {

double entry(const DerivedParameters& d, int member, int year_index) {
  const Vec1<double>& series = d.MacroYearSeries(member);
  if (year_index < 1 || year_index > series.size())
    internal_error("the tax inputs asked for entry " + std::to_string(year_index) +
                   " of MacroYearSeries member " + std::to_string(member) + ", which holds " +
                   std::to_string(series.size()));
  return series(year_index);
}

}  // namespace

TaxYearSeries tax_year_series(const DerivedParameters& d, int year_index) {
  // Member 5 precedes member 4 because the struct is filled in declaration order, with the
  // debt-free rate before the ceiling rate.
  return {entry(d, 2, year_index), entry(d, 5, year_index), entry(d, 4, year_index)};
}
