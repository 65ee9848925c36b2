// The job workbook: sheet "job_table" (a header row, then one row per table row,
// one cell per table column) and sheet "settings" (one "key,value,..." row each).

#include <filesystem>
#include <map>
#include <set>

#include "comms/comms.h"
#include "file_system.h"
#include "sheet.h"

namespace comms {
namespace {

// Also true for a row with no cells at all, which lets read_settings take cells[0] once this has
// returned false.
bool row_is_blank(const std::vector<std::string>& cells) {
  for (const auto& c : cells)
    if (!c.empty()) return false;
  return true;
}

// Sheet row r holds table row r - 1, since the header is row 1. The widths of the rows are checked
// before the first value is stored.
void read_job_table(const std::filesystem::path& workbook, int rows, int columns, double* table) {
  const Sheet sheet = read_sheet(workbook, "job_table");
  // Only the width of the header is checked; its texts are not compared with anything.
  if (sheet.rows.empty() || static_cast<int>(sheet.rows[0].size()) != columns)
    sheet_error(sheet, 1, 1,
                "expected a header row of " + std::to_string(columns) + " cells, one per column");
  for (int r = 2; r <= static_cast<int>(sheet.rows.size()); ++r) {
    const auto& cells = sheet.rows[r - 1];
    // With 10 table rows, sheet rows 2 to 11 hold the table. From row 12 on, blank rows are passed
    // over and a filled one is an error.
    if (r - 1 > rows) {
      if (row_is_blank(cells)) continue;
      sheet_error(sheet, r, 1, "the table has " + std::to_string(rows) + " rows below its header");
    }
    check_row_width(sheet, r, columns, "columns of the job table");
  }
  // Stored column by column: with 10 rows, column 2 of table row 3 goes to 1 x 10 + 2 = 12. The
  // cast makes the product a std::size_t, so it cannot overflow int.
  for (int c = 1; c <= columns; ++c)
    for (int r = 1; r <= rows; ++r)
      table[(c - 1) * static_cast<std::size_t>(rows) + (r - 1)] = cell_number(sheet, r + 1, c);
}

// Values of the widest setting, comparison_job_settings.
constexpr int kWidestSetting = 24;

// Keys of the settings sheet and how many values each takes.
const std::map<std::string, int>& settings_keys() {
  // The counts here set which cells must be blank, while read_settings repeats them in its own
  // loops, so change both together. A key added only here would be accepted and its value dropped.
  // No count may exceed kWidestSetting.
  static const std::map<std::string, int> keys = {
      {"job_name", 1},
      {"base_files_set_name", 1},
      {"innovations_simulation_name", 1},
      {"base_simulation_name", 1},
      {"reference_simulation_name", 1},
      {"comparison_job_names", 4},
      {"comparison_job_bounds", 4},
      {"comparison_job_count", 1},
      {"comparison_job_settings", 24},
      {"job_settings", 14},
      {"short_run_analysis", 1},
  };
  return keys;
}

std::string name_cell(const Sheet& sheet, int row, int column) {
  const auto& cells = sheet.rows[row - 1];
  // A row that ends before this column gives a blank name instead of a read past its end.
  const std::string name = column <= static_cast<int>(cells.size()) ? cells[column - 1] : "";
  check_name(sheet, row, column, name);
  return name;
}

// Rows may come in any order. A setting that is not given keeps the default it has in ModelParams,
// apart from the required ones checked at the end.
void read_settings(const std::filesystem::path& workbook, ModelParams& out, int& short_run) {
  const Sheet sheet = read_sheet(workbook, "settings");
  std::set<std::string> seen;
  for (int r = 1; r <= static_cast<int>(sheet.rows.size()); ++r) {
    const auto& cells = sheet.rows[r - 1];
    if (row_is_blank(cells)) continue;
    const std::string& key = cells[0];
    const auto known = settings_keys().find(key);
    if (known == settings_keys().end()) sheet_error(sheet, r, 1, "unknown setting \"" + key + "\"");
    // insert reports false when the key is already in the set, so a repeated row is refused rather
    // than overriding the first.
    if (!seen.insert(key).second) sheet_error(sheet, r, 1, "setting \"" + key + "\" given twice");
    const int count = known->second;
    // Rows are as wide as the widest setting when a spreadsheet saves the
    // sheet; a wider row holds a stray comma.
    check_row_width(sheet, r, 1 + kWidestSetting, "cells of the widest setting, comparison_job_settings");
    // Column 1 is the key and the values start at column 2, so the first surplus column is count +
    // 2. For job_settings with 14 values, that is column 16; blank filler cells from there on are
    // accepted.
    for (int c = count + 2; c <= static_cast<int>(cells.size()); ++c)
      if (!cells[c - 1].empty())
        sheet_error(sheet, r, c, "setting \"" + key + "\" takes " + std::to_string(count) +
                                     (count == 1 ? " value" : " values"));
    if (key == "job_name") out.job_name = name_cell(sheet, r, 2);
    if (key == "base_files_set_name") out.base_files_set_name = name_cell(sheet, r, 2);
    if (key == "innovations_simulation_name") out.innovations_simulation_name = name_cell(sheet, r, 2);
    if (key == "base_simulation_name") out.base_simulation_name = name_cell(sheet, r, 2);
    if (key == "reference_simulation_name") out.reference_simulation_name = name_cell(sheet, r, 2);
    if (key == "comparison_job_names")
      for (int k = 0; k < 4; ++k) out.comparison_job_names[k] = name_cell(sheet, r, k + 2);
    if (key == "comparison_job_bounds")
      for (int k = 0; k < 4; ++k) out.comparison_job_bounds[k] = cell_integer(sheet, r, k + 2);
    if (key == "comparison_job_count") out.comparison_job_count = cell_integer(sheet, r, 2);
    if (key == "comparison_job_settings")
      for (int k = 0; k < 24; ++k) out.comparison_job_settings[k] = cell_number(sheet, r, k + 2);
    if (key == "job_settings")
      for (int k = 0; k < 14; ++k) out.job_settings[k] = cell_integer(sheet, r, k + 2);
    if (key == "short_run_analysis") short_run = cell_integer(sheet, r, 2);
  }
  // A missing setting has no row of its own, so the error points to the row after the last: row 10
  // in a sheet of 9 rows.
  for (const char* required : {"job_name", "base_files_set_name", "job_settings"})
    if (!seen.count(required))
      sheet_error(sheet, static_cast<int>(sheet.rows.size()) + 1, 1,
                  std::string("the setting \"") + required + "\" is missing");
  // A job_name row with an empty value passes the check for required settings, so the blank is
  // caught here.
  if (out.job_name.empty())
    throw WorkbookError({"workbook \"" + sheet.workbook + "\", sheet \"settings\": the job_name is blank"});
}

}  // namespace

void LOAD_MODELPARAMS(const std::filesystem::path& root_directory,
                      const std::string& job_file_name, ModelParams& out, int& load_mode,
                      int table_columns, int /*layout_constant*/, double* job_table,
                      int& job_counter, int /*settings_count*/, int table_rows,
                      const std::array<int, 1>& /*comms_flags*/) {
  const auto workbook = root_directory / job_file_name;
  if (!folder_exists(workbook)) {
    job_counter = kNoJobLeft;
    return;
  }
  // Settings are read into a local first, and out and load_mode are assigned only after both
  // sheets have been read. An error in either sheet therefore leaves those two as they were, and
  // no value of an earlier job survives in out.
  ModelParams params;
  int short_run = 0;
  read_settings(workbook, params, short_run);
  read_job_table(workbook, table_rows, table_columns, job_table);
  out = params;
  // Any short_run_analysis value other than 1, or none given, means 0.
  load_mode = short_run == 1 ? 1 : 0;
}

}  // namespace comms
