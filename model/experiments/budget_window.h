#pragma once
// The budget measure shared by the base population and every budget trial:
// the mean, over the observations (one row in one year) inside a window, of
// the discounted annual net fiscal contribution
//   c = 52 (taxagg + nic - benagg - cpinc)
//       + 52 (alc_dy + ful_dy + ihr_dy + isr_dy + tbc_dy + vat_sr + vat_rr),
// each money amount first multiplied by a price factor that brings it to the
// prices of the model base year (ModelOptions element 12). The term of an
// observation in column j is (1 + rate)^(discount base - j) c, divided by the
// unit's adults `na` when adults are held explicitly. Columns run outer and
// rows inner, both ascending, so the base and a trial that hold the same
// values give the same bits.

#include <array>
#include <cstdint>
#include <string>

#include "core/arrays.h"
#include "core/job.h"

// A cohort window follows one birth year through every column; a
// cross-section window takes every simulated birth year in one column.
struct BudgetWindow {
  bool cohort_mode = true;
  int first_column = 1, last_column = 0;
  int lowest_birth_year = 0, highest_birth_year = 0;
  int discount_base_column = 1;
  // The calendar year of column j is first_column_year + j - 1.
  double first_column_year = 0;
};

// The window of the job's ModelOptions elements 72, 73 and 6 and
// SimulationFrameOptions elements 10 and 11 over columns whose first is the
// calendar year `first_column_year` and which number `column_count`. A
// cross-section year outside the columns stops, naming the options and
// `what` (the population the columns belong to).
BudgetWindow budget_window_of(const JobOptions& options, double first_column_year, int column_count,
                              const std::string& what);

// The arrays of a population that the measure reads: rows x at least the
// window's columns. Optional money arrays are null when absent and count as 0.
struct FiscalArrays {
  const Array2<double>* age = nullptr;
  const Array2<double>* na = nullptr;
  const Array2<double>* taxagg = nullptr;
  const Array2<double>* nic = nullptr;
  const Array2<double>* benagg = nullptr;
  const Array2<double>* cpinc = nullptr;
  // alc_dy, ful_dy, ihr_dy, isr_dy, tbc_dy, vat_sr, vat_rr.
  std::array<const Array2<double>*, 7> indirect{};
  std::int64_t rows = 0;
};

struct FiscalMean {
  double sum = 0;
  std::int64_t count = 0;
};

// Sums the window's terms. A counted row whose `na` is not at least 1 while
// adults are explicit has no share and stops, naming `what`, the row and the
// year.
FiscalMean sum_fiscal_contributions(const FiscalArrays& arrays, const BudgetWindow& window,
                                    double discount_rate, bool adults_explicit, double price_factor,
                                    const std::string& what);

// sum / count; an empty window stops, naming the options that make the window
// and `what`.
double mean_fiscal_contribution(const FiscalMean& mean, const JobOptions& options,
                                const std::string& what);

// The annual discount rate of the measure, ModelOptions element 75; a rate of
// -1 or below (no discount factor) stops.
double budget_discount_rate(const JobOptions& options);

// P(model base year) / P(year), P the price index of MacroYearSeries: the
// factor that brings amounts in the prices of `year` to the model's. A year
// the index does not cover stops, naming `what` (where the year comes from).
double model_price_factor(const Job& job, int year, const std::string& what);
