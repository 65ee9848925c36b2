#pragma once
// The output rule of the analyses. Every analysis that writes tables has a
// template workbook in the root's analysis_files folder and delivers its tables
// either as a filled copy of the template in the job directory (the workbook
// form, one exchange through the workbook library), or as CSV files in the
// job directory's anals folder beside an unfilled copy of the template (the CSV
// form). The folder anals is not created here: the job's set-up makes it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"

enum class AnalysisOutputForm { kWorkbook, kCsv };

// The rule: the workbook form when AnalysisOptions element 33 is below 0.5 and
// the workbook exchange is allowed (CommsFlags element 1 is 1), else CSV.
AnalysisOutputForm analysis_output_form(const Job& job);
// The calibration output's choice, by AnalysisOptions element 33 alone.
AnalysisOutputForm calibration_output_form(const Job& job);

std::filesystem::path analysis_template_path(const Job& job, std::string_view template_name);
std::filesystem::path analysis_workbook_path(const Job& job, std::string_view workbook_name);
std::filesystem::path analysis_csv_path(const Job& job, std::string_view csv_name);

// One range of an output workbook: the table goes into `sheet` with its cell
// (1, 1) at (first_row, first_column).
struct AnalysisRange {
  std::string sheet;
  int first_row = 1;
  int first_column = 1;
  Array2<double> table;
};

// One CSV table of the CSV form, written with `format_code` (and the number of
// significant digits, 5 when absent).
struct AnalysisCsvTable {
  std::string file_name;
  Array2<double> table;
  int format_code = 3;
  std::optional<int> significant_digits;
};

// The workbook form: one exchange that fills the template with every range and
// saves it as `workbook_name` in the job directory. The data array has the
// largest row count and the largest column count of the ranges.
void write_analysis_workbook(const Job& job, std::string_view template_name,
                             std::string_view workbook_name,
                             const std::vector<AnalysisRange>& ranges);

// One CSV table of the CSV form, through the CSV buffer into anals.
void write_analysis_csv_table(const Job& job, const AnalysisCsvTable& table);

// The CSV form: the template copied unfilled to `workbook_name` in the job
// directory, then each table through the CSV buffer into anals, in order.
void write_analysis_csv_tables(const Job& job, std::string_view template_name,
                               std::string_view workbook_name,
                               const std::vector<AnalysisCsvTable>& tables);
