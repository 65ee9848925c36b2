/*
 * Publishes the converged prices once the iteration has ended. The row goes to the log first, then
 * to the console, and last to a one-row table written as a workbook or as CSV. The log and the
 * table take their gaps from the same row, so the outputs agree.
 */
#include "experiments/factor_prices_report.h"

#include <filesystem>

#include "analysis/analysis_output.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplate = "factor_prices.xls";

// The result is a single row indexed from 1, with the pass count ahead of the six prices in the
// order of the log's columns.
Array2<double> prices_table(const FactorPricesRow& row, int passes) {
  const FactorPrices gap = row.gap();
  Array2<double> t(1, 7);
  const double values[7] = {static_cast<double>(passes), row.trial.rate, row.implied.rate,
                            gap.rate, row.trial.wage, row.implied.wage, gap.wage};
  for (int k = 0; k < 7; ++k) t(1, k + 1) = values[k];
  return t;
}

void write_prices_workbook(const Job& job, const Array2<double>& table) {
  // With an error code the lookup does not throw; a failed lookup counts as no template.
  std::error_code ec;
  const bool have_template = fs::exists(analysis_template_path(job, kTemplate), ec);
  if (have_template && analysis_output_form(job) == AnalysisOutputForm::kWorkbook) {
    write_analysis_workbook(job, kTemplate, kTemplate, {{"factor prices", 3, 1, table}});
    return;
  }
  // Only the parent folder of this path is used, so the file name "x" is arbitrary and no such
  // file is created.
  fs::create_directories(analysis_csv_path(job, "x").parent_path(), ec);
  const AnalysisCsvTable csv{"factor_prices.csv", table, 3, 15};
  if (have_template)
    write_analysis_csv_tables(job, kTemplate, kTemplate, {csv});
  else
    write_analysis_csv_table(job, csv);
}

}  // namespace

void report_equilibrium_prices(Job& job, FactorPricesLog& log, const FactorPricesRow& converged,
                               int passes) {
  log.record(passes + 1, converged);
  const FactorPrices gap = converged.gap();
  // A pass moves the prices and runs the model again, so the converged trial
  // is the one after the last pass: the job's own prices are trial 1.
  job.console().line(format("general equilibrium reached at trial %d, after %d %s: interest "
                            "rate %.10g (gap %.3g), wage factor %.10g (gap %.3g)",
                            passes + 1, passes, passes == 1 ? "pass" : "passes",
                            converged.trial.rate, gap.rate, converged.trial.wage, gap.wage));
  job.console().line(format("implied by the simulated population: interest rate %.10g, wage "
                            "factor %.10g (factor_prices.dat, factor_prices.xls)",
                            converged.implied.rate, converged.implied.wage));
  write_prices_workbook(job, prices_table(converged, passes));
}
