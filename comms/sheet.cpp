/*
 * Turns one CSV file of a workbook folder into rows of trimmed text and gives checked access to
 * its cells. read_sheet loads the file without judging its cells; text becomes a number only when
 * cell_number or cell_integer asks for it, so a bad cell is reported when it is used. Rows keep
 * the length they have in the file, and callers that must not accept surplus cells call
 * check_row_width. Complaints about a cell, a row or a name end in sheet_error, which gives the
 * place counted from 1.
 */
#include "sheet.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>

#include "comms/comms.h"
#include "file_system.h"

namespace comms {
namespace {

// Dropping '\r' matters because the file is opened in binary mode, where Windows line ends stay in
// the text.
std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

}  // namespace

// The result has at least one cell: an empty line gives one blank cell, and "1,2," gives three.
// Quotes have no meaning here, so a quoted comma splits too.
std::vector<std::string> split_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    // At the last cell comma is npos, and the count is still larger than what is left, so substr
    // takes the rest of the line.
    cells.push_back(trimmed(line.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return cells;
}

Sheet read_sheet(const std::filesystem::path& workbook_dir, const std::string& sheet_name) {
  Sheet sheet;
  sheet.workbook = workbook_dir.filename().string();
  sheet.name = sheet_name;
  const auto path = workbook_dir / (sheet_name + ".csv");
  // A folder of the sheet's name opens as a file whose reads all fail, which
  // would read as an empty sheet.
  if (folder_exists(path))
    file_system_error("unable to read the sheet", path, std::make_error_code(std::errc::is_a_directory));
  // Cleared so that an older error is not taken for the reason this open failed.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    // An open that fails without giving a reason is treated as an absent sheet.
    if (error == 0 || error == ENOENT)
      throw WorkbookError({"workbook \"" + sheet.workbook + "\" has no sheet \"" + sheet_name + "\"",
                           "expected the file " + path.string()});
    file_system_error("unable to read the sheet", path, {error, std::generic_category()});
  }
  std::string line;
  while (std::getline(in, line)) {
    // A byte-order mark (Excel's "CSV UTF-8" writes one) is not part of the
    // first cell.
    if (sheet.rows.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    // Blank lines are kept as rows, so row numbers in messages match the lines of the file.
    sheet.rows.push_back(split_cells(line));
  }
  // getline stops in the same way at the end of the file and on a read error; only bad() tells a
  // sheet cut short from a complete one.
  if (in.bad())
    throw WorkbookError({"unable to read the sheet \"" + sheet_name + "\" of workbook \"" +
                             sheet.workbook + "\"",
                         "the system reports an error reading " + path.string()});
  return sheet;
}

void sheet_error(const Sheet& sheet, int row, int column, const std::string& what) {
  throw WorkbookError({"workbook \"" + sheet.workbook + "\", sheet \"" + sheet.name + "\", row " +
                       std::to_string(row) + ", column " + std::to_string(column) + ": " + what});
}

// A position outside the sheet counts as blank, so short rows read as zeros at their end.
double cell_number(const Sheet& sheet, int row, int column) {
  if (row < 1 || row > static_cast<int>(sheet.rows.size())) return 0.0;
  const auto& cells = sheet.rows[row - 1];
  if (column < 1 || column > static_cast<int>(cells.size())) return 0.0;
  const std::string& text = cells[column - 1];
  if (text.empty()) return 0.0;
  double value = 0.0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // A leading '+' is allowed, a second sign after it is not.
  if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Requiring the whole text to be used refuses "12abc", and the finite test refuses "inf" and
  // "nan", which from_chars accepts.
  if (ec != std::errc() || end != last || !std::isfinite(value))
    sheet_error(sheet, row, column, "expected a number, found \"" + text + "\"");
  return value;
}

int cell_integer(const Sheet& sheet, int row, int column) {
  const double value = cell_number(sheet, row, column);
  // The range is tested before the cast, because converting a double that int cannot hold is
  // undefined. Looking up the text is in range, as a cell outside the sheet gave 0 and passed.
  if (value != std::floor(value) || std::fabs(value) > 2147483647.0)
    sheet_error(sheet, row, column, "expected a whole number, found \"" +
                                        sheet.rows[row - 1][column - 1] + "\"");
  return static_cast<int>(value);
}

void check_row_width(const Sheet& sheet, int row, int allowed, const std::string& what) {
  // The row must exist in the sheet; it is not checked here.
  const int cells = static_cast<int>(sheet.rows[row - 1].size());
  if (cells > allowed)
    sheet_error(sheet, row, allowed + 1,
                "the row has " + std::to_string(cells) + " cells, more than the " +
                    std::to_string(allowed) + " " + what + "; a stray comma (a decimal comma, as in \"3,23\") " +
                    "splits a cell in two and shifts the rest of the row");
}

void check_name(const Sheet& sheet, int row, int column, const std::string& name) {
  if (name.size() > kNameLength)
    sheet_error(sheet, row, column,
                "the name is longer than " + std::to_string(kNameLength) + " characters");
  // ".." is refused anywhere in the name, so "a..b" fails as well.
  if (name == "." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos)
    sheet_error(sheet, row, column,
                "the name \"" + name + "\" must not be \".\" nor hold a path separator or \"..\"");
}

}  // namespace comms
