#pragma once
// Builds a job workbook (a folder of CSV sheets) for tests: a 210 x 47 job
// table, zero unless set, and the settings sheet.

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

class JobWorkbook {
 public:
  JobWorkbook();  // a UK job for ages 20 to 100, model version 3.23, quiet under the option rules

  // Element k of the record in job-table column `column` (the table's row k).
  JobWorkbook& set(int column, int element, double value);
  JobWorkbook& name(const std::string& key, const std::string& value);
  JobWorkbook& job_setting(int element, int value);
  JobWorkbook& setting_row(const std::string& key, const std::string& cells);

  // Writes the workbook as root/<file_name>, and under root/base_files/<set>
  // a small valid parameter workbook wherever that workbook's folder is missing.
  void write(const TempRoot& root, const std::string& file_name = "Job File1") const;

  double get(int column, int element) const { return table_[column - 1][element - 1]; }
  // The counts the job's options give its parameter workbooks.
  ParameterWorkbookCounts parameter_workbook_counts() const;
  int job_setting_value(int element) const { return job_settings_[element - 1]; }

 private:
  std::array<std::array<double, 210>, 47> table_{};
  std::map<std::string, std::string> settings_;
  std::array<int, 14> job_settings_{};
};

// Sets element `element` of the record in job-table column `column` of a job
// workbook already written (a folder of sheets, such as a copy of an example).
void set_job_table_cell(const std::filesystem::path& book, int column, int element,
                        const std::string& value);
// Sets the cell at sheet row `row` and column `column` (both 1-based) of the
// CSV sheet `sheet`, padding the row to at least `least_cells` cells.
void set_sheet_cell(const std::filesystem::path& sheet, int row, int column, const std::string& value,
                    int least_cells = 0);
// The same with a number, written to 17 significant digits.
void set_job_table_cell(const std::filesystem::path& book, int column, int element, double value);

// Job-table columns of the option records.
namespace column {
inline constexpr int ModelOptions = 18;
inline constexpr int SinglesParameters = 19;
inline constexpr int CouplesParameters = 20;
inline constexpr int PolicyParameters = 26;
inline constexpr int PensionOptions = 27;
inline constexpr int EconomyOptions = 28;
inline constexpr int ExpectationOptions = 29;
inline constexpr int StatePensionOptions = 30;
inline constexpr int DemographicOptions = 31;
inline constexpr int EmploymentOptions = 33;
inline constexpr int GridOptions = 34;
inline constexpr int SolverOptions = 35;
inline constexpr int EducationOptions = 37;
inline constexpr int AnalysisOptions = 40;
inline constexpr int EstimationOptions = 41;
inline constexpr int SimulationFrameOptions = 42;
inline constexpr int HealthOptions = 43;
}  // namespace column
