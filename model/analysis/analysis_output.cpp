/*
 * Chooses between the two output forms and delivers the tables in either one. Templates are found
 * under the root directory, while everything written goes under the job directory. The workbook
 * form packs all tables into one three-dimensional array for a single exchange; the CSV form
 * copies the template and then writes the tables one at a time.
 */
#include "analysis/analysis_output.h"

#include <algorithm>

#include "jobs/workbook_exchange.h"
#include "numerics/csv_table.h"

namespace fs = std::filesystem;

// The comparison is strict, so a switch of exactly 0.5 already means CSV. CommsFlags is indexed
// from 0 here, AnalysisOptions from 1.
AnalysisOutputForm analysis_output_form(const Job& job) {
  return job.options.AnalysisOptions(33) < 0.5 && job.settings.CommsFlags[0] == 1
             ? AnalysisOutputForm::kWorkbook
             : AnalysisOutputForm::kCsv;
}

// With the switch at 0 and CommsFlags[0] at 0 this still gives the workbook form, where the
// general rule gives CSV.
AnalysisOutputForm calibration_output_form(const Job& job) {
  return job.options.AnalysisOptions(33) < 0.5 ? AnalysisOutputForm::kWorkbook
                                               : AnalysisOutputForm::kCsv;
}

fs::path analysis_template_path(const Job& job, std::string_view template_name) {
  return job.run.root_directory / "analysis_files" / fs::path(template_name);
}

fs::path analysis_workbook_path(const Job& job, std::string_view workbook_name) {
  return job.run.job_directory / fs::path(workbook_name);
}

fs::path analysis_csv_path(const Job& job, std::string_view csv_name) {
  return job.run.job_directory / "anals" / fs::path(csv_name);
}

void write_analysis_workbook(const Job& job, std::string_view template_name,
                             std::string_view workbook_name,
                             const std::vector<AnalysisRange>& ranges) {
  std::vector<WorkbookRange> bounds;
  Array2<double>::Index data_rows = 0, data_columns = 0;
  for (const AnalysisRange& r : ranges) {
    bounds.push_back({r.sheet, r.first_row, r.first_column, static_cast<int>(r.table.extent(1)),
                      static_cast<int>(r.table.extent(2))});
    data_rows = std::max(data_rows, r.table.extent(1));
    data_columns = std::max(data_columns, r.table.extent(2));
  }
  // One layer per range, each as large as the largest extents: tables of 2 x 2 and 1 x 1 share a 2
  // x 2 x 2 array. The bounds keep each table's own size, which tells the exchange how much of a
  // layer counts.
  Array3<double> data(data_rows, data_columns, static_cast<Array3<double>::Index>(ranges.size()));
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const Array2<double>& t = ranges[k].table;
    for (Array2<double>::Index col = 1; col <= t.extent(2); ++col)
      for (Array2<double>::Index row = 1; row <= t.extent(1); ++row)
        data(row, col, static_cast<Array3<double>::Index>(k + 1)) = t(row, col);
  }
  exchange_workbook_ranges(analysis_template_path(job, template_name),
                           analysis_workbook_path(job, workbook_name),
                           WorkbookExchange::kFillTemplate, bounds, data);
}

void write_analysis_csv_tables(const Job& job, std::string_view template_name,
                               std::string_view workbook_name,
                               const std::vector<AnalysisCsvTable>& tables) {
  // The copy comes first, so a missing template stops the job before any table is written.
  copy_file(analysis_template_path(job, template_name).string(),
            analysis_workbook_path(job, workbook_name).string());
  for (const AnalysisCsvTable& t : tables) write_analysis_csv_table(job, t);
}

void write_analysis_csv_table(const Job& job, const AnalysisCsvTable& t) {
  CsvBuffer buffer;
  buffer.values = t.table;
  buffer.row_count = static_cast<std::int32_t>(t.table.extent(1));
  buffer.column_count = static_cast<std::int32_t>(t.table.extent(2));
  // An absent digit count is handed on as absent; no default is filled in here.
  write_table_csv(buffer, analysis_csv_path(job, t.file_name).string(), t.format_code,
                  t.significant_digits);
}
