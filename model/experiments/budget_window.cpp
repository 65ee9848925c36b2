/*
 * Defines which observations count towards the budget measure and computes their mean.
 * budget_window_of turns the options into a range of columns and birth years,
 * sum_fiscal_contributions walks that range to build a sum and a count, and
 * mean_fiscal_contribution divides them. The discount rate and price factor are worked out
 * separately and passed into the sum. Options or data that give no usable result end in a fatal
 * stop that names the setting or row concerned.
 */
#include "experiments/budget_window.h"

#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

// Spells out the window's options for the error messages; the 0.5 threshold must match the one in
// budget_window_of.
std::string window_options_text(const JobOptions& o) {
  return format(
      "ModelOptions element 72 = %g (%s), element 73 = %g, SimulationFrameOptions "
      "elements 10 and 11 = %g and %g",
      o.ModelOptions(72), o.ModelOptions(72) < 0.5 ? "one birth cohort" : "one year",
      o.ModelOptions(73), o.SimulationFrameOptions(10), o.SimulationFrameOptions(11));
}

double money(const Array2<double>* a, std::int64_t row, std::int64_t column, double factor) {
  return a ? (*a)(row, column) * factor : 0.0;
}

}  // namespace

BudgetWindow budget_window_of(const JobOptions& o, double first_column_year, int column_count,
                              const std::string& what) {
  BudgetWindow w;
  w.first_column_year = first_column_year;
  // Read as a birth year in cohort mode and as a calendar year in cross-section mode.
  const double E = o.ModelOptions(73);
  if (o.ModelOptions(72) < 0.5) {
    w.cohort_mode = true;
    w.first_column = 1;
    w.last_column = column_count;
    w.lowest_birth_year = w.highest_birth_year = nint(E);
    // The year the cohort reaches the first age of the life course; it need
    // not be a column.
    w.discount_base_column = nint(E + o.ModelOptions(6) - first_column_year) + 1;
    return w;
  }
  w.cohort_mode = false;
  const int column = nint(E - first_column_year) + 1;
  if (column < 1 || column > column_count)
    fatal_stop(
        {format("the budget year %d (ModelOptions element 73) is not a year held by %s", nint(E),
                what.c_str()),
         format("expected a year from %d to %d; the window: %s", nint(first_column_year),
                nint(first_column_year) + column_count - 1, window_options_text(o).c_str())});
  // With the only column as its own discount base, the exponent is 0 and nothing is discounted.
  w.first_column = w.last_column = w.discount_base_column = column;
  // The options hold the bounds in reverse: element 11 is the lowest birth year and element 10 the
  // highest.
  w.lowest_birth_year = nint(o.SimulationFrameOptions(11));
  w.highest_birth_year = nint(o.SimulationFrameOptions(10));
  return w;
}

FiscalMean sum_fiscal_contributions(const FiscalArrays& a, const BudgetWindow& w,
                                    double discount_rate, bool adults_explicit, double f,
                                    const std::string& what) {
  FiscalMean mean;
  const auto& age = *a.age;
  bool any_indirect = false;
  for (const Array2<double>* tax : a.indirect) any_indirect = any_indirect || tax != nullptr;
  for (std::int64_t column = w.first_column; column <= w.last_column; ++column) {
    const double year = w.first_column_year + static_cast<double>(column - 1);
    // The base column may lie outside the store, even below 1. With base -3, column 1 and rate
    // 0.25, the weight is 1.25 to the power -4, or 0.4096.
    const double weight =
        std::pow(1.0 + discount_rate, static_cast<double>(w.discount_base_column - column));
    for (std::int64_t row = 1; row <= a.rows; ++row) {
      // Ages of 0.1 or less, and NaN, mark a row as not present in that year.
      if (!(age(row, column) > 0.1)) continue;
      // Age 26 in 2016 gives birth year 1990; rounding absorbs small fractions in the stored ages.
      const int birth_year = nint(year - age(row, column));
      if (birth_year < w.lowest_birth_year || birth_year > w.highest_birth_year) continue;
      // The factor 52 makes weekly amounts annual. Changing the order of these operations can
      // alter the last bits and break exact equality with the baseline.
      double c = 52.0 * ((*a.taxagg)(row, column) * f + (*a.nic)(row, column) * f -
                         (*a.benagg)(row, column) * f - money(a.cpinc, row, column, f));
      if (any_indirect) {
        double indirect = 0.0;
        for (const Array2<double>* tax : a.indirect) indirect += money(tax, row, column, f);
        c += 52.0 * indirect;
      }
      double term = weight * c;
      if (adults_explicit) {
        const double adults = (*a.na)(row, column);
        // Written as a negation so that NaN stops too, and so that the division below never meets
        // 0.
        if (!(adults >= 1.0))
          fatal_stop({format("%s: row %lld is present in %d with na = %g", what.c_str(),
                             static_cast<long long>(row), nint(year), adults),
                      "expected at least 1 adult in its benefit unit (adults are held explicitly, "
                      "ModelOptions element 18)"});
        // A contribution of 1000 with na = 2 enters as 500, yet the row still counts as one
        // observation.
        term = term / adults;
      }
      mean.sum += term;
      // The count is not weighted, so the mean is per observation and not per unit of discount
      // weight.
      ++mean.count;
    }
  }
  return mean;
}

double mean_fiscal_contribution(const FiscalMean& mean, const JobOptions& o,
                                const std::string& what) {
  if (mean.count == 0)
    fatal_stop({"no observation of " + what + " lies in the budget window",
                "expected a present adult born within the window's birth years; the window: " +
                    window_options_text(o)});
  return mean.sum / static_cast<double>(mean.count);
}

double budget_discount_rate(const JobOptions& o) {
  const double rate = o.ModelOptions(75);
  // NaN fails the first test and infinity the second. A rate of -1 would make the discount base 0,
  // which has no finite negative power.
  if (!(rate > -1.0) || !std::isfinite(rate))
    fatal_stop(
        {format("the discount rate of the budget measure, ModelOptions element 75, is %g", rate),
         "expected a rate above -1"});
  return rate;
}

double model_price_factor(const Job& job, int year, const std::string& what) {
  const Vec1<double>& index = job.derived.MacroYearSeries(6);
  const int first = job.derived.first_series_year;
  const int base_year = nint(job.options.ModelOptions(12));
  auto price = [&](int y, const std::string& source) {
    // Widened to 64 bits before the subtraction, so an extreme year can't overflow int; the series
    // counts from 1, its first year being element 1.
    const std::int64_t element = static_cast<std::int64_t>(y) - first + 1;
    if (element < 1 || element > index.size() || !(index(element) > 0.0))
      fatal_stop({format("no price index for %d (%s)", y, source.c_str()),
                  format("expected a positive price index; the series runs from %d to %d", first,
                         first + static_cast<int>(index.size()) - 1)});
    return index(element);
  };
  // The base year is looked up first, so its absence is reported before that of `year`. With index
  // 100 in the base year and 125 in `year`, the factor is 0.8.
  const double base = price(base_year, "the model base year, ModelOptions element 12");
  return base / price(year, what);
}
