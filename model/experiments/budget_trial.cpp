/*
 * Runs one trial of the budget search and records it. evaluate_budget_trial sets the policy factor
 * in the job's options, runs the model steps, which leave a population in the job's store, and
 * then reads that store twice over the same window: once for the budget measure and once for the
 * cohort's value function. The measure hands its arrays to the shared summing code as pointers.
 * Results leave as output arguments, a CSV row and a console line. start_budget_stats_file has to
 * run before the first trial, because rows are added to whatever file is already there.
 */
#include "experiments/budget_trial.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/csv_number_format.h"

namespace fs = std::filesystem;

// The option is rounded before the test, so 0.5 and 1.4 both select 66 while 0.4 and 1.5 select
// 67.
int adjustment_instrument_element(const JobOptions& o) {
  return nint(o.ModelOptions(74)) == 1 ? 66 : 67;
}

bool instrument_counted_by_measure(const JobOptions& o) {
  return adjustment_instrument_element(o) != 66;
}

// The wording fits element 66 alone, although the number is looked up, so use it only when
// instrument_counted_by_measure is false.
std::string no_direct_effect_text(const JobOptions& o) {
  return format(" the adjustment instrument, PolicyParameters element %d (the earnings deduction, "
                "tax item 9), has no direct effect on the budget measure: its budget changes come "
                "from the households' responses alone",
                adjustment_instrument_element(o));
}

BudgetWindow trial_budget_window(const Job& job) {
  const PopulationStore& s = job.population;
  // Counts back from the reference period to column 1: with 2015 in column 2 the first column is
  // 2014.
  const double first_column_year =
      job.options.SimulationFrameOptions(3) - static_cast<double>(s.reference_period) + 1.0;
  return budget_window_of(job.options, first_column_year, s.years_held, "the simulated population");
}

namespace {

// Turns an absent store array into a null pointer, which the summing code counts as 0.
const Array2<double>* held(const StoreArray2& a) { return a.present() ? &a : nullptr; }

}  // namespace

double simulated_budget_measure(const Job& job, const BudgetWindow& window) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const double factor = model_price_factor(
      job, nint(o.SimulationFrameOptions(8)),
      "the price year of the simulated population, SimulationFrameOptions element 8");
  FiscalArrays fiscal;
  fiscal.age = &s.age;
  fiscal.na = &s.na;
  fiscal.taxagg = &s.taxagg;
  fiscal.nic = &s.nic;
  fiscal.benagg = &s.benagg;
  fiscal.cpinc = held(s.cpinc);
  // alc_dy decides for all seven arrays; the other six are handed over without a test of their
  // own.
  if (s.alc_dy.present())
    fiscal.indirect = {&s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_sr, &s.vat_rr};
  fiscal.rows = s.age.extent(1);
  const std::string what = "the simulated population";
  const FiscalMean mean = sum_fiscal_contributions(fiscal, window, budget_discount_rate(o),
                                                   o.ModelOptions(18) > 0.5, factor, what);
  return mean_fiscal_contribution(mean, o, what);
}

double cohort_value_function(const Job& job, const BudgetWindow& window) {
  if (!window.cohort_mode) return 0.0;
  const PopulationStore& s = job.population;
  // The window's base column may lie before the simulated years, so the reference period is the
  // lower bound. With column 1 as 2014 and reference period 2, a cohort of 1990 with first age 20
  // gives column -3 and is read in column 2; with first age 26 it is read in column 3.
  const int Z = std::max(s.reference_period, window.discount_base_column);
  const int cohort = window.lowest_birth_year;
  if (Z < 1 || Z > s.years_held)
    fatal_stop({format("the cohort born in %d (ModelOptions element 73) reaches the first age of "
                       "the life course in %d, which the simulated population does not hold",
                       cohort, nint(window.first_column_year) + Z - 1),
                format("expected a year from %d to %d", nint(window.first_column_year),
                       nint(window.first_column_year) + s.years_held - 1)});
  const double year = window.first_column_year + static_cast<double>(Z - 1);
  double sum = 0.0;
  std::int64_t count = 0;
  for (std::int64_t row = 1; row <= s.age.extent(1); ++row) {
    const double age = s.age(row, Z);
    // The negated comparison also skips a NaN age. Birth years are rounded as in
    // sum_fiscal_contributions, so both pick the same rows for a cohort.
    if (!(age > 0.1) || nint(year - age) != cohort) continue;
    sum += s.Val(row, Z);
    ++count;
  }
  // Without this stop an empty cohort would divide 0 by 0 and pass NaN on as the value function.
  if (count == 0)
    fatal_stop({format("no member of the cohort born in %d (ModelOptions element 73) is present "
                       "in %d, the year its value function is taken",
                       cohort, nint(year)),
                "expected the cohort in the simulated population from its first age of the life "
                "course (ModelOptions element 6) or the first simulated year on"});
  return sum / static_cast<double>(count);
}

std::string experiment_number_field(double x, int decimals, int minimum_width, int extra) {
  int width = minimum_width;
  // Scaling by the decimals counts the digits on both sides of the point at once; `extra` leaves
  // room for the point and, when it is 2, a sign. For -123456.784 with 2 decimals the scaled value
  // rounds to 12345678, 8 digits, so the width is 10 and "-123456.78" just fits.
  const double scaled = std::fabs(x * std::pow(10.0, decimals));
  // Infinite, NaN or huge values can't be rounded to a 64-bit integer and keep the minimum width;
  // the format never cuts digits, so they merely overrun the column.
  if (std::isfinite(scaled) && scaled < 9e18)
    width = std::max(width, extra + count_integer_digits(nint64(scaled)));
  return format("%*.*f", width, decimals, x);
}

std::string budget_trial_line(double factor, double budget_change, double total_minutes) {
  return " adjustment factor: " + experiment_number_field(factor, 4, 7, 2) +
         " budget change: " + experiment_number_field(budget_change, 2, 9, 2) +
         " time: " + experiment_number_field(total_minutes, 1, 7, 1) + " mins.";
}

void append_budget_stats_row(const fs::path& file, double first, double second, double third,
                             double fourth) {
  const std::string name = file.string();
  std::string text;
  std::error_code ec;
  // The whole file is read back because each append rewrites it in full.
  if (fs::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fatal_stop({"error writing CSV file", "could not open \"" + name + "\"."});
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) fatal_stop({"error writing CSV file", "could not read \"" + name + "\"."});
    // A last row without its line end gets one here; otherwise the new row would join it.
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  std::string row;
  append_csv_number(row, first, kCsvGeneral, 5);
  append_csv_number(row, second, kCsvGeneral, 10);
  append_csv_number(row, third, kCsvGeneral, 10);
  append_csv_number(row, fourth, kCsvGeneral, 10);
  text += trim_right(row) + '\n';

  FileReplacement out(file);
  if (!out.open()) fatal_stop({"error writing CSV file", "could not open \"" + name + "\"."});
  out.stream() << text;
  if (!out.commit()) fatal_stop({"error writing CSV file", "could not write \"" + name + "\"."});
}

void start_budget_stats_file(const fs::path& job_directory) {
  const fs::path file = job_directory / "bb_stats.csv";
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  const fs::path kept = job_directory / "bb_stats_previous.csv";
  // A failed move stops the run, since going on would append the new search's rows to the old
  // ones.
  fs::rename(file, kept, ec);
  if (ec)
    fatal_stop({"error writing CSV file",
                "could not move the rows of an earlier search from \"" + file.string() + "\" to \"" +
                    kept.string() + "\": " + ec.message() + "."});
}

void evaluate_budget_trial(Job& job, double baseline, double factor, double& budget_change,
                           double& value_function, const ExperimentTrialSteps& steps) {
  // The factor must be in place before the steps run. It isn't restored afterwards, so the next
  // trial simply overwrites it.
  job.options.PolicyParameters(adjustment_instrument_element(job.options)) = factor;
  run_experiment_trial(job, steps);
  const BudgetWindow window = trial_budget_window(job);
  // The difference means something only if the baseline was taken with the same window options,
  // discount rate and price basis.
  budget_change = simulated_budget_measure(job, window) - baseline;
  value_function = cohort_value_function(job, window);

  RunStopwatch& stopwatch = job.run.stopwatch;
  // The lap comes before the row and the line, so both report the same total minutes.
  lap_run_stopwatch(stopwatch);
  set_run_stopwatch_mark(stopwatch);
  // Columns are minutes, factor, budget change and value function. A trial that stops while taking
  // either result leaves no row.
  append_budget_stats_row(job.run.job_directory / "bb_stats.csv", stopwatch.total_minutes, factor,
                          budget_change, value_function);
  job.console().line(budget_trial_line(factor, budget_change, stopwatch.total_minutes));
}
