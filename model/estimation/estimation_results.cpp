/*
 * Turns the result of one estimation stage into three tables and writes them as a workbook or as
 * CSV files. The tables are built before any output is tried, so each route writes the same
 * numbers. The route depends on whether the template exists and on the job's output form, and a
 * workbook that fails falls back to the CSV files before the stop is passed on.
 */
#include "estimation/estimation_results.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "analysis/analysis_output.h"
#include "core/fatal.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplate = "est_statistics.xls";
constexpr int kFirstRow = 3;

// Slots count from 0 and the estimates from 1, hence k - 1; at() throws if there are fewer slots
// than estimates. A variance of 0.04 on the diagonal gives a standard error of 0.2.
Array2<double> estimate_table(const EstimationStageResult& r) {
  const std::int64_t n = r.estimate.size();
  Array2<double> t(n, 3);
  for (std::int64_t k = 1; k <= n; ++k) {
    t(k, 1) = r.slots.at(static_cast<std::size_t>(k - 1));
    t(k, 2) = r.estimate(k);
    t(k, 3) = std::sqrt(r.estimate_variance(k, k));
  }
  return t;
}

// The deviation is simulated minus target, so the simulated moment is recovered by adding: target
// 0.30 and deviation 0.05 give 0.35. The job's targets must still be those the deviations were
// measured against.
Array2<double> fitted_moment_table(const Job& job, const EstimationStageResult& r) {
  const std::int64_t m = r.deviations.size();
  Array2<double> t(m, 4);
  for (std::int64_t i = 1; i <= m; ++i) {
    const double target = job.estimation_targets.target_moments(i);
    t(i, 1) = static_cast<double>(i);
    t(i, 2) = target;
    t(i, 3) = target + r.deviations(i);
    t(i, 4) = r.deviations(i);
  }
  return t;
}

}  // namespace

void write_estimation_results(const Job& job, const EstimationStageResult& r) {
  const std::string workbook = "est_stats" + std::to_string(r.stage);
  struct Sheet {
    const char* name;
    const char* csv_suffix;
    Array2<double> table;
  };
  // The order matters: the failure message below names the files by their position in this list.
  const Sheet sheets[] = {{"est stats", "_est_stats.csv", estimate_table(r)},
                          {"fitted moment", "_fitted_moment.csv", fitted_moment_table(job, r)},
                          {"VCV", "_VCV.csv", r.estimate_variance}};
  // With an error code, exists() reports a failed lookup as false instead of throwing, so an
  // unreadable template path takes the route without a template.
  std::error_code ec;
  const bool have_template = fs::exists(analysis_template_path(job, kTemplate), ec);
  std::vector<AnalysisCsvTable> tables;
  for (const Sheet& s : sheets) tables.push_back({workbook + s.csv_suffix, s.table, 3, 15});
  // The name "x" serves only to obtain the folder of the CSV files; no file of that name is
  // written. A failure to make the folder does not throw here.
  auto write_tables_alone = [&] {
    fs::create_directories(analysis_csv_path(job, "x").parent_path(), ec);
    for (const AnalysisCsvTable& t : tables) write_analysis_csv_table(job, t);
  };
  if (have_template && analysis_output_form(job) == AnalysisOutputForm::kWorkbook) {
    std::vector<AnalysisRange> ranges;
    // Empty tables get no range: an estimation without moments has a fitted moment table of 0
    // rows, and its sheet is left out.
    for (const Sheet& s : sheets)
      if (s.table.size() > 0) ranges.push_back({s.name, kFirstRow, 1, s.table});
    try {
      write_analysis_workbook(job, kTemplate, workbook + ".xls", ranges);
    } catch (const FatalStop& stop) {
      // A template that cannot take the results (a sheet missing) would
      // otherwise lose a finished estimation: the tables go out alone first.
      write_tables_alone();
      // The original lines come first and the original prompt is kept, so the stop still reports
      // its own cause, followed by where the results went.
      std::vector<std::string> lines = stop.lines();
      lines.push_back(format("the results of the %s estimation could not be written to %s from "
                             "the template %s; they are written as %s, %s and %s in %s",
                             r.stage == 1 ? "initial" : "optimal", (workbook + ".xls").c_str(),
                             analysis_template_path(job, kTemplate).string().c_str(),
                             tables[0].file_name.c_str(), tables[1].file_name.c_str(),
                             tables[2].file_name.c_str(),
                             analysis_csv_path(job, "x").parent_path().string().c_str()));
      lines.push_back("expected a template with the sheets \"est stats\", \"fitted moment\" "
                      "and \"VCV\"");
      throw FatalStop(std::move(lines), stop.prompt());
    }
    return;
  }
  // The results of a long estimation are never lost for a missing folder or
  // template: anals is made when the job set-up did not, and without the
  // template the tables are written alone.
  if (have_template) {
    fs::create_directories(analysis_csv_path(job, "x").parent_path(), ec);
    write_analysis_csv_tables(job, kTemplate, workbook + ".xls", tables);
    return;
  }
  write_tables_alone();
}
