#pragma once
// One trial of the budget-balance search: the adjustment factor written into
// the policy parameters, the model run once (experiments/experiment_trial.h),
// the budget measure of the simulated population taken over the budget window
// and compared with the baseline of the base population; one row appended to
// bb_stats.csv in the job directory and one console line.

#include <filesystem>
#include <string>

#include "core/job.h"
#include "experiments/budget_window.h"
#include "experiments/experiment_trial.h"

// The adjustment instrument: PolicyParameters element 66 when ModelOptions
// element 74 rounds to 1, element 67 otherwise.
int adjustment_instrument_element(const JobOptions& options);

// Whether the budget measure counts what the instrument changes. Element 67
// shifts the income-tax band rates, which taxagg sums; element 66 is the rate
// of the earnings deduction, which the taxes library returns as tax item 9
// and takes from net income, and which no quantity of the measure (taxagg,
// nic, benagg, cpinc, the indirect taxes) holds: its trials differ by the
// households' responses alone.
bool instrument_counted_by_measure(const JobOptions& options);

// The line that says so.
std::string no_direct_effect_text(const JobOptions& options);

// The window over the store's columns 1 to years_held, column
// reference_period being the calendar year SimulationFrameOptions element 3.
BudgetWindow trial_budget_window(const Job& job);

// The budget measure of the population in the store, which the simulation
// left in the prices of SimulationFrameOptions element 8: brought back to the
// model base year's prices, the basis of the baseline. cpinc absent counts
// as 0, and the indirect taxes enter when the store holds them.
double simulated_budget_measure(const Job& job, const BudgetWindow& window);

// Cohort mode: the plain mean of Val over the cohort's rows present in the
// column where it reaches the first age of the life course (the reference
// period when that is earlier). Cross-section mode: 0.
double cohort_value_function(const Job& job, const BudgetWindow& window);

// Writes `factor` into the adjustment instrument (it stays there), runs the
// trial, sets `budget_change` (measure - baseline) and `value_function`,
// advances the run stopwatch, appends the bb_stats.csv row and prints the line.
void evaluate_budget_trial(Job& job, double baseline, double factor, double& budget_change,
                           double& value_function,
                           const ExperimentTrialSteps& steps = model_trial_steps());

// Appends one row of four numbers (5 significant digits for the first, 10 for
// the others, an exact zero as "0") to `file`, which it creates when absent.
// The earlier rows and the new one are written under a temporary name and
// renamed into place, so the file is never left with a broken row.
void append_budget_stats_row(const std::filesystem::path& file, double first, double second,
                             double third, double fourth);

// Before a search's first trial: a bb_stats.csv left in the job directory by
// an earlier or interrupted search is kept as bb_stats_previous.csv (which it
// replaces), so that bb_stats.csv holds the rows of one search only.
void start_budget_stats_file(const std::filesystem::path& job_directory);

// x in fixed notation with `decimals` decimals, right-aligned in the larger
// of `minimum_width` and `extra` + the digit count of |round(10^decimals x)|.
std::string experiment_number_field(double x, int decimals, int minimum_width, int extra);

// " adjustment factor: <factor> budget change: <change> time: <minutes> mins."
std::string budget_trial_line(double factor, double budget_change, double total_minutes);
