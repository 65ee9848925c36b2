#pragma once
// One sheet of a workbook folder: a CSV file of plain cells.

#include <filesystem>
#include <string>
#include <vector>

namespace comms {

struct Sheet {
  std::string workbook;  // workbook name, for messages
  std::string name;      // sheet name, for messages
  std::vector<std::vector<std::string>> rows;  // cells, trimmed; row 1 first
};

// The trimmed cells of one line of a sheet, split at every comma.
std::vector<std::string> split_cells(const std::string& line);

// Reads `<workbook_dir>/<sheet>.csv`; a missing sheet is a WorkbookError.
Sheet read_sheet(const std::filesystem::path& workbook_dir, const std::string& sheet);

// The number in a cell (sheet row and column 1-based); a blank cell is 0, any
// other text that is not a number is a WorkbookError naming the cell.
double cell_number(const Sheet& sheet, int row, int column);
int cell_integer(const Sheet& sheet, int row, int column);

// Refuses a row of more than `allowed` cells, naming the first extra cell, even
// when the extra cells are blank: a stray comma (a decimal comma, as in
// "3,23") shifts every later cell of its row, and a shift must never pass.
// `what` names the allowed cells ("columns of the job table").
void check_row_width(const Sheet& sheet, int row, int allowed, const std::string& what);

// A name used as part of a path: refused when longer than kNameLength, when it
// is "." or when it holds a path separator or "..".
void check_name(const Sheet& sheet, int row, int column, const std::string& name);

[[noreturn]] void sheet_error(const Sheet& sheet, int row, int column, const std::string& what);

}  // namespace comms
