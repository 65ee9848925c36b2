/*
 * Moves blocks of numbers between a caller's array and workbooks kept as folders of CSV sheets,
 * and reads single CSV files into an array. EXCEL_COMMS bundles its arguments into a RangeSet,
 * checks the ranges before touching a sheet, then fills a copy of a template, reads, or writes
 * back, according to the mode. Writing edits sheets in memory and saves each through a temporary
 * file and a rename; filling a template does the same for the whole folder. Arrays are laid out
 * with the row index running fastest. Failures are thrown, except that CSV_FILE_READ reports
 * trouble with the file through a status.
 */
#include "comms/workbook_exchange.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <system_error>

#include "file_system.h"
#include "sheet.h"

namespace fs = std::filesystem;

namespace comms {
namespace {

// A workbook cell holds a number or nothing: a value that is not a number
// (a rate of an empty group, say) leaves the cell empty.
std::string number_text(double value) {
  // Infinities leave the cell empty as well as NaN.
  if (!std::isfinite(value)) return {};
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale: 0.1 becomes "0.1". Such text is far shorter than the buffer, so the
  // result's error code is not looked at.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Empty cells keep their commas so that later cells stay in their columns: {"a", "", "b"} gives
// "a,,b". A row without cells gives an empty line, which holds its place in the sheet.
std::string joined(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) line += ',';
    line += cells[c];
  }
  return line;
}

// The suffix is added to the target's own path, which keeps both names in one folder so that a
// plain rename can move one to the other. The process id keeps two processes apart, but two calls
// for the same target within one process share the name.
fs::path temporary_of(const fs::path& target) {
  fs::path temporary = target;
  temporary += ".tmp" + std::to_string(::getpid());
  return temporary;
}

// The sheet under `path` is replaced only by the final rename, so a failed write leaves the
// earlier file as it was.
void write_sheet(const Sheet& sheet, const fs::path& path) {
  const fs::path temporary = temporary_of(path);
  std::error_code ec;
  // Clears a leftover of the same name; finding none is no error, so ec is not examined.
  fs::remove(temporary, ec);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
      throw WorkbookError({"unable to write the sheet \"" + sheet.name + "\" of workbook \"" +
                               sheet.workbook + "\"",
                           "could not open " + temporary.string()});
    for (const auto& row : sheet.rows) out << joined(row) << '\n';
    // Closing flushes the buffer, so a full disk may show only now. The stream must be tested
    // after this and before the rename.
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      throw WorkbookError({"unable to write the sheet \"" + sheet.name + "\" of workbook \"" +
                           sheet.workbook + "\"",
                           "the system reports an error writing " + temporary.string()});
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    // A second error code keeps the clean-up from overwriting the cause held in ec, which the
    // message needs.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    file_system_error("unable to save the sheet", path, ec);
  }
}

// Grows the sheet to reach the cell, and never shrinks it. Writing row 5, column 3 into a sheet of
// 3 rows adds an empty row 4 and a row 5 of three cells, the first two empty. Row and column count
// from 1.
void set_cell(Sheet& sheet, int row, int column, double value) {
  if (static_cast<int>(sheet.rows.size()) < row) sheet.rows.resize(row);
  auto& cells = sheet.rows[row - 1];
  if (static_cast<int>(cells.size()) < column) cells.resize(column);
  // A value that is not a number is a cell with no value: left empty, as a
  // spreadsheet shows one, not the text "nan".
  cells[column - 1] = std::isnan(value) ? std::string() : number_text(value);
}

// Borrows the caller's arrays without copying, so it must not outlive them. Entry k - 1 of each
// span describes range k, and layer k of `data` holds that range's values.
struct RangeSet {
  std::span<const std::string> sheets;
  std::span<const int> first_rows, first_columns, row_counts, column_counts;
  int data_rows, data_columns;
  std::span<double> data;

  // Indices count from 1 and i runs fastest. With data_rows = 10 and data_columns = 4, at(3, 2, 2)
  // is element 2 + 10 * (1 + 4 * 1) = 52.
  double& at(int i, int j, int k) const {
    return data[static_cast<std::size_t>(i - 1) +
                static_cast<std::size_t>(data_rows) *
                    (static_cast<std::size_t>(j - 1) +
                     static_cast<std::size_t>(data_columns) * static_cast<std::size_t>(k - 1))];
  }
};

// Has to run before the other functions use the set, since they index the spans and the data
// without checks of their own.
void check_ranges(const fs::path& workbook, int range_count, const RangeSet& set) {
  const std::string name = workbook.filename().string();
  const auto n = static_cast<std::size_t>(range_count);
  // The sign is tested first: a negative count turned into size_t would be a huge n.
  if (range_count < 0 || set.sheets.size() < n || set.first_rows.size() < n ||
      set.first_columns.size() < n || set.row_counts.size() < n || set.column_counts.size() < n)
    throw WorkbookError({"workbook \"" + name + "\": " + std::to_string(range_count) +
                         " ranges asked, but fewer sheet names or range bounds given"});
  if (set.data_rows < 0 || set.data_columns < 0 ||
      set.data.size() < static_cast<std::size_t>(set.data_rows) *
                            static_cast<std::size_t>(set.data_columns) * n)
    throw WorkbookError({"workbook \"" + name + "\": the data array holds fewer than " +
                         std::to_string(set.data_rows) + " x " +
                         std::to_string(set.data_columns) + " x " + std::to_string(range_count) +
                         " values"});
  // A range may be smaller than its layer, or empty with a count of 0. It still takes a full
  // layer: a 7 x 4 range in a 10 x 4 array uses the first 7 rows and leaves the other 3 alone.
  for (int k = 1; k <= range_count; ++k) {
    const auto idx = static_cast<std::size_t>(k - 1);
    if (set.first_rows[idx] < 1 || set.first_columns[idx] < 1 || set.row_counts[idx] < 0 ||
        set.column_counts[idx] < 0 || set.row_counts[idx] > set.data_rows ||
        set.column_counts[idx] > set.data_columns)
      throw WorkbookError({"workbook \"" + name + "\", sheet \"" + set.sheets[idx] +
                           "\": range " + std::to_string(k) + " (first row " +
                           std::to_string(set.first_rows[idx]) + ", first column " +
                           std::to_string(set.first_columns[idx]) + ", " +
                           std::to_string(set.row_counts[idx]) + " x " +
                           std::to_string(set.column_counts[idx]) +
                           ") lies off the sheet or outside the data array of " +
                           std::to_string(set.data_rows) + " x " +
                           std::to_string(set.data_columns)});
  }
}

// weakly_canonical resolves links and also accepts a path whose last parts do not exist yet, as a
// new target's may not. If either path cannot be resolved, both are compared by their spelling, so
// that like is compared with like.
bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec_a, ec_b;
  const fs::path ca = fs::weakly_canonical(a, ec_a), cb = fs::weakly_canonical(b, ec_b);
  return ec_a || ec_b ? a.lexically_normal() == b.lexically_normal() : ca == cb;
}

void require_workbook(const fs::path& workbook) {
  if (!folder_exists(workbook))
    throw WorkbookError({"workbook \"" + workbook.filename().string() + "\" not found",
                         "expected the folder " + workbook.string()});
}

// Every sheet the ranges write must be a file of `workbook`: checked on the
// workbook as given (a template, not the copy being filled from it), so that
// a stop names the folder the analyst can mend.
void require_sheets(const fs::path& workbook, int range_count, const RangeSet& set) {
  for (int k = 1; k <= range_count; ++k) {
    const std::string& name = set.sheets[static_cast<std::size_t>(k - 1)];
    const fs::path sheet = workbook / (name + ".csv");
    // A folder named like the sheet would also fail the regular-file test below; catching it first
    // gives the true cause instead of "has no sheet".
    if (folder_exists(sheet))
      file_system_error("unable to read the sheet", sheet, std::make_error_code(std::errc::is_a_directory));
    std::error_code ec;
    if (!fs::is_regular_file(sheet, ec))
      throw WorkbookError({"workbook \"" + workbook.filename().string() + "\" has no sheet \"" + name + "\"",
                           "expected the file " + sheet.string()});
  }
}

// Writes every range into the sheets of the workbook folder `dir` (named
// `display` in messages), whose sheets require_sheets has found.
void write_ranges(const fs::path& dir, const std::string& display, int range_count,
                  const RangeSet& set) {
  // Each sheet is read once and kept, so several ranges can write to the same sheet and build on
  // one another. Where ranges overlap, the later one wins.
  std::map<std::string, Sheet> sheets;
  for (int k = 1; k <= range_count; ++k) {
    const std::string& name = set.sheets[static_cast<std::size_t>(k - 1)];
    auto it = sheets.find(name);
    if (it == sheets.end()) {
      it = sheets.emplace(name, read_sheet(dir, name)).first;
      // `dir` may be a temporary folder, so messages about this sheet must carry the name the user
      // knows.
      it->second.workbook = display;
    }
    const auto idx = static_cast<std::size_t>(k - 1);
    for (int j = 1; j <= set.column_counts[idx]; ++j)
      for (int i = 1; i <= set.row_counts[idx]; ++i)
        set_cell(it->second, set.first_rows[idx] + i - 1, set.first_columns[idx] + j - 1,
                 set.at(i, j, k));
  }
  // Nothing is saved until every range has been applied. The sheets are then replaced one at a
  // time, in name order.
  for (const auto& [name, sheet] : sheets) write_sheet(sheet, dir / (name + ".csv"));
}

// Fills only the part of each layer that its range covers; the other elements keep the caller's
// values. Ranges are read in turn, so after a throw the earlier ones are already in `data`.
void read_ranges(const fs::path& workbook, int range_count, const RangeSet& set) {
  std::map<std::string, Sheet> sheets;
  for (int k = 1; k <= range_count; ++k) {
    const std::string& name = set.sheets[static_cast<std::size_t>(k - 1)];
    auto it = sheets.find(name);
    if (it == sheets.end()) it = sheets.emplace(name, read_sheet(workbook, name)).first;
    const auto idx = static_cast<std::size_t>(k - 1);
    for (int j = 1; j <= set.column_counts[idx]; ++j)
      for (int i = 1; i <= set.row_counts[idx]; ++i)
        set.at(i, j, k) =
            cell_number(it->second, set.first_rows[idx] + i - 1, set.first_columns[idx] + j - 1);
  }
}

// Copies the template folder to a temporary folder beside the target, fills
// it, and renames it into place (an earlier target is removed only then).
void fill_template(const fs::path& workbook, const fs::path& save_as, int range_count,
                   const RangeSet& set) {
  const fs::path temporary = temporary_of(save_as);
  std::error_code ec;
  fs::remove_all(temporary, ec);
  // Copies the whole folder, so sheets that no range touches reach the new workbook too.
  fs::copy(workbook, temporary, fs::copy_options::recursive, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    file_system_error("unable to copy the workbook template to", save_as, ec);
  }
  // Any failure while filling removes the temporary copy and passes the same exception on; save_as
  // has not been touched yet.
  try {
    write_ranges(temporary, save_as.filename().string(), range_count, set);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    throw;
  }
  fs::path old = save_as;
  old += ".old" + std::to_string(::getpid());
  // symlink_status looks at the name itself, so a link that points nowhere still counts as a
  // target to be moved aside.
  const bool had_target = fs::exists(fs::symlink_status(save_as, ec));
  ec.clear();
  if (had_target) {
    fs::remove_all(old, ec);
    // A folder cannot be renamed over one that has contents, so the earlier target steps aside
    // first. It is moved and not deleted, so that it can be put back if the next rename fails.
    fs::rename(save_as, old, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(temporary, ignored);
      file_system_error("unable to replace the workbook", save_as, ec);
    }
  }
  fs::rename(temporary, save_as, ec);
  if (ec) {
    std::error_code ignored;
    // Puts the earlier workbook back under its name before the failure is reported.
    if (had_target) fs::rename(old, save_as, ignored);
    fs::remove_all(temporary, ignored);
    file_system_error("unable to save the workbook", save_as, ec);
  }
  // The new workbook is in place by now, so failing to delete the old one does not fail the call.
  if (had_target) fs::remove_all(old, ec);
}

}  // namespace

// The ranges and the workbook folder are checked before the mode is looked at, so a bad range is
// reported even when the mode is unknown too. Both writing modes also look for every named sheet
// before the first write.
void EXCEL_COMMS(const fs::path& workbook_path, const fs::path& save_as_path, int mode,
                 int range_count, std::span<const std::string> sheet_names,
                 std::span<const int> first_rows, std::span<const int> first_columns,
                 std::span<const int> row_counts, std::span<const int> column_counts,
                 int data_rows, int data_columns, std::span<double> data) {
  const RangeSet set{sheet_names,   first_rows, first_columns, row_counts,
                     column_counts, data_rows,  data_columns,  data};
  check_ranges(workbook_path, range_count, set);
  require_workbook(workbook_path);
  switch (mode) {
    case kExcelFillTemplate:
      // Filling replaces the folder at save_as_path, so the template itself may not be the target.
      if (save_as_path.empty() || same_path(save_as_path, workbook_path))
        throw WorkbookError({"workbook \"" + workbook_path.filename().string() +
                             "\": a template is filled into a copy under another name"});
      require_sheets(workbook_path, range_count, set);
      fill_template(workbook_path, save_as_path, range_count, set);
      return;
    case kExcelRead:
      read_ranges(workbook_path, range_count, set);
      return;
    case kExcelWriteBack:
      // An empty save_as_path means the workbook's own name; a path that leads to the same folder
      // is accepted as well.
      if (!save_as_path.empty() && !same_path(save_as_path, workbook_path))
        throw WorkbookError({"workbook \"" + workbook_path.filename().string() +
                             "\": a write-back saves the workbook under its own name"});
      require_sheets(workbook_path, range_count, set);
      write_ranges(workbook_path, workbook_path.filename().string(), range_count, set);
      return;
    default:
      throw WorkbookError({"workbook \"" + workbook_path.filename().string() + "\": mode " +
                           std::to_string(mode) + " is not an exchange mode (0, 1 or 2)"});
  }
}

// A data array that is too small throws, while trouble with the file itself comes back in
// `status`.
void CSV_FILE_READ(const fs::path& path, std::span<double> data, int rows, int columns,
                   int& status) {
  const std::size_t wanted =
      static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(columns, 0));
  if (data.size() < wanted)
    throw WorkbookError({"CSV file \"" + path.string() + "\": the data array holds fewer than " +
                         std::to_string(rows) + " x " + std::to_string(columns) + " values"});
  // Cells that are missing, empty or never reached therefore read as 0, also when the file cannot
  // be opened.
  std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(wanted), 0.0);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    status = kCsvOpenFailed;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    status = kCsvOpenFailed;
    return;
  }
  Sheet sheet;
  sheet.workbook = path.filename().string();
  sheet.name = path.filename().string();
  std::string line;
  // Reads at most `rows` lines and ignores the rest. A blank line counts as a row here, unlike in
  // the labelled tables.
  while (static_cast<int>(sheet.rows.size()) < rows && std::getline(in, line)) {
    // A UTF-8 byte order mark would otherwise become part of the first cell and spoil its number.
    if (sheet.rows.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    sheet.rows.push_back(split_cells(line));
  }
  status = 0;
  for (int i = 1; i <= rows; ++i) {
    const int present = i <= static_cast<int>(sheet.rows.size())
                            ? static_cast<int>(sheet.rows[i - 1].size())
                            : 0;
    for (int j = 1; j <= columns; ++j) {
      // A gap is noted and reading goes on, so the cells after it are still filled.
      if (j > present || sheet.rows[i - 1][j - 1].empty()) {
        status = kCsvShort;
        continue;
      }
      try {
        // Stored with rows running fastest: with rows = 3, cell (2, 2) goes to element 1 + 3 * 1 =
        // 4.
        data[static_cast<std::size_t>(i - 1) +
             static_cast<std::size_t>(rows) * static_cast<std::size_t>(j - 1)] =
            cell_number(sheet, i, j);
      } catch (const WorkbookError&) {
        // A bad value ends the reading and replaces an earlier kCsvShort. Cells read before it,
        // row by row, keep their numbers, and the rest stay 0.
        status = kCsvBadValue;
        return;
      }
    }
  }
}

}  // namespace comms
