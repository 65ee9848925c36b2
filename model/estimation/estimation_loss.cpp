/*
 * Evaluates the estimation objective for one trial parameter vector and logs the trial. The
 * parameters go into the job's options, the model moments are evaluated to give deviations, and
 * the weighting matrix turns those into one loss. Each evaluation advances the shared iteration
 * counter, which also decides the history file and row.
 */
#include "estimation/estimation_loss.h"

#include <cmath>

#include "core/text.h"
#include "core/real_text.h"
#include "estimation/estimated_parameters.h"
#include "numerics/csv_table.h"

double estimation_loss(Job& job, EstimationState& state, const EstimationServices& services,
                       std::int32_t n, const Vec1<double>& parameters) {
  ++state.estimation_iteration;
  // Must come before the moments are evaluated, since the trial values reach the model through the
  // job's options.
  unpack_second_stage_params(job.options, n, parameters);
  Vec1<double> d;
  evaluate_model_moments(job, services, state.estimation_iteration, state.sample_rows, d);

  const Array2<double>& w = state.moment_weighting_matrix;
  const std::int64_t m = d.size();
  double loss = 0.0;
  for (std::int64_t j = 1; j <= m; ++j) {
    // v is element j of the row vector d'W, so the sum is d'Wd. With d = (1, 2) and W diagonal (2,
    // 1), v is 2 then 2, and the loss is 2*1 + 2*2 = 6.
    double v = 0.0;
    for (std::int64_t i = 1; i <= m; ++i) v += d(i) * w(i, j);
    loss += v * d(j);
  }

  write_estimation_history(job, state, d, n, parameters, loss);
  RunStopwatch& stopwatch = job.run.stopwatch;
  lap_run_stopwatch(stopwatch);
  set_run_stopwatch_mark(stopwatch);
  job.console().line(format("completed estimation iteration %d with loss function ",
                            state.estimation_iteration) +
                     general_field(loss, 15, 7) + " in" +
                     format_timing_number(stopwatch.total_minutes) + " minutes.");
  return loss;
}

void write_estimation_history(const Job& job, EstimationState& state,
                              const Vec1<double>& deviations, std::int32_t n,
                              const Vec1<double>& parameters, double loss) {
  // Subtracting 1 first keeps the last row in its own file: with 100 rows per file, iteration 100
  // is file 1 row 100 and iteration 101 is file 2 row 1.
  const std::int32_t k = (state.estimation_iteration - 1) / kHistoryRowsPerFile + 1;
  const std::int32_t r = state.estimation_iteration - kHistoryRowsPerFile * (k - 1);
  const std::int64_t m = deviations.size();
  Array2<double>& table = state.estimation_history_table;
  const std::int64_t columns = n + m + 1;
  if (table.extent(1) != kHistoryRowsPerFile || table.extent(2) != columns)
    table.resize(kHistoryRowsPerFile, columns);
  table(r, 1) = loss;
  for (std::int32_t j = 1; j <= n; ++j) table(r, 1 + j) = parameters(j);
  for (std::int64_t i = 1; i <= m; ++i) table(r, 1 + n + i) = deviations(i);

  CsvBuffer buffer;
  // Only rows 1 to r are written, because after a new file starts the later rows of the table
  // still belong to the previous one.
  buffer.row_count = r;
  buffer.column_count = static_cast<std::int32_t>(columns);
  buffer.values.resize(r, columns);
  for (std::int64_t col = 1; col <= columns; ++col)
    for (std::int32_t row = 1; row <= r; ++row) buffer.values(row, col) = table(row, col);
  write_table_csv(buffer, (job.run.job_directory / (std::to_string(k) + "store.csv")).string(), 3,
                  7);
}
