#include "testing/job_workbook.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "testing/parameter_workbooks.h"

namespace {
std::string number(double v) {
  if (v == 0.0) return "";
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}
}  // namespace

JobWorkbook::JobWorkbook() {
  set(column::ModelOptions, 4, 3.23);
  set(column::ModelOptions, 6, 20);
  set(column::ModelOptions, 7, 100);
  set(column::PolicyParameters, 8, 1);
  set(column::PolicyParameters, 13, 20);
  set(column::SimulationFrameOptions, 1, 1);
  set(column::SimulationFrameOptions, 2, 100);
  set(column::SimulationFrameOptions, 3, 2015);
  set(column::SimulationFrameOptions, 12, 1);
  // Quiet under the option rules: consistent pension ages, birth years that
  // cover the simulated years, pension income limits in order, grid points of
  // the occupational-pension axis within bounds, parameters marked revised, and
  // a start from the cross-section of the reference year.
  set(column::ModelOptions, 5, 70);
  for (const auto& [base, age] : {std::pair{70, 66}, {87, 55}, {102, 60}, {117, 65}, {132, 75}})
    for (int offset : {0, 3, 5, 7, 10, 12, 14}) set(column::PolicyParameters, base + offset, age);
  set(column::PensionOptions, 33, 1000);
  set(column::ExpectationOptions, 15, 10);
  // A price index that the derivation can extend beyond the workbook's years.
  set(column::ExpectationOptions, 3, 1.02);
  set(column::StatePensionOptions, 23, 9);
  set(column::GridOptions, 15, 6);
  set(column::GridOptions, 6, 1);  // one grid slice
  set(column::ExpectationOptions, 4, 1);  // one quadrature node: no continuous shocks
  set(column::SimulationFrameOptions, 10, 1995);
  set(column::SimulationFrameOptions, 11, 1995);
  set(column::SimulationFrameOptions, 75, 1);
  job_setting(7, 1);
  job_setting(10, 2015);
  // Pension bounds given in annuity units, so a load does not need the
  // derived annuity factors to scale them.
  set(column::PensionOptions, 16, 1);
  settings_["job_name"] = "test_job";
  settings_["base_files_set_name"] = "uk";
}

ParameterWorkbookCounts JobWorkbook::parameter_workbook_counts() const {
  // Counts from the job's own options, at least those the rules may raise
  // them to; keyed sheets may hold more than a job reads.
  auto count = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 50); };
  const int EC = 28, EX = 29, SF = 42, HE = 43;
  ParameterWorkbookCounts c;
  c.health_states = count(get(HE, 1));
  c.regions = std::max(1, count(get(EC, 64)));
  c.immigration_years = std::max(1, count(get(EC, 69) - get(EC, 68) + 1));
  c.emigration_years = std::max(1, count(get(EC, 71) - get(EC, 70) + 1));
  c.origin_types = std::max(1, count(get(EC, 67) * get(EC, 66)) + 1);
  c.contribution_years = count(get(SF, 49));
  c.series = std::max(1, count(get(EX, 52)));
  return c;
}

JobWorkbook& JobWorkbook::set(int column, int element, double value) {
  table_[column - 1][element - 1] = value;
  return *this;
}

JobWorkbook& JobWorkbook::name(const std::string& key, const std::string& value) {
  settings_[key] = value;
  return *this;
}

JobWorkbook& JobWorkbook::job_setting(int element, int value) {
  job_settings_[element - 1] = value;
  return *this;
}

JobWorkbook& JobWorkbook::setting_row(const std::string& key, const std::string& cells) {
  settings_[key] = cells;
  return *this;
}

void JobWorkbook::write(const TempRoot& root, const std::string& file_name) const {
  std::ostringstream table;
  for (int c = 1; c <= 47; ++c) table << (c > 1 ? "," : "") << "column " << c;
  table << "\n";
  for (int r = 0; r < 210; ++r) {
    for (int c = 0; c < 47; ++c) table << (c > 0 ? "," : "") << number(table_[c][r]);
    table << "\n";
  }
  root.write_file(std::filesystem::path(file_name) / "job_table.csv", table.str());

  std::ostringstream settings;
  for (const auto& [key, value] : settings_) settings << key << "," << value << "\n";
  settings << "job_settings";
  for (int v : job_settings_) settings << "," << v;
  settings << "\n";
  root.write_file(std::filesystem::path(file_name) / "settings.csv", settings.str());

  // A load reads the parameter workbooks too: give the job a small valid
  // workbook wherever the test has not written its own.
  const auto set = settings_.find("base_files_set_name");
  if (set != settings_.end() && !set->second.empty() && set->second.find('/') == std::string::npos &&
      set->second.find("..") == std::string::npos)
    ParameterWorkbooks(parameter_workbook_counts()).write(root, set->second, true);
}

void set_sheet_cell(const std::filesystem::path& sheet, int row, int column, const std::string& value,
                    int least_cells) {
  std::ifstream in(sheet);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::vector<std::string> cells;
  std::stringstream cells_of_row(lines.at(static_cast<std::size_t>(row - 1)));
  for (std::string cell; std::getline(cells_of_row, cell, ',');) cells.push_back(cell);
  cells.resize(std::max<std::size_t>({cells.size(), static_cast<std::size_t>(least_cells),
                                      static_cast<std::size_t>(column)}));
  cells[static_cast<std::size_t>(column - 1)] = value;
  std::string joined;
  for (std::size_t k = 0; k < cells.size(); ++k) joined += (k ? "," : "") + cells[k];
  lines[static_cast<std::size_t>(row - 1)] = joined;
  std::ofstream out(sheet, std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

void set_job_table_cell(const std::filesystem::path& book, int column, int element,
                        const std::string& value) {
  // Sheet row 1 is the header: element k is sheet row k + 1.
  set_sheet_cell(book / "job_table.csv", element + 1, column, value, 47);
}

void set_job_table_cell(const std::filesystem::path& book, int column, int element, double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  set_job_table_cell(book, column, element, text.str());
}
