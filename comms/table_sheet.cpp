/*
 * Loads parameter sheets into memory and answers lookups from them. Both constructors read the
 * sheet, check its header, then check and convert its rows, so a finished object has passed every
 * layout check made here. TableSheet copies its numbers into one dense block, and its accessors
 * turn labels into positions in that block by way of the first labels and the counts of named rows
 * and columns. KeyedSheet keeps a map from key vectors to value vectors instead, so its rows may
 * come in any order. Label lookups do not check bounds, while a missing key throws.
 */
#include "table_sheet.h"

#include <charconv>

#include "comms/comms.h"

namespace comms {
namespace {

// A row with no cells at all counts as blank too, so a row that is not blank has at least a first
// cell. The TableSheet constructor relies on this when it takes cells[0] and when it steps over
// the corner cell.
bool blank(const std::vector<std::string>& cells) {
  for (const auto& c : cells)
    if (!c.empty()) return false;
  return true;
}

// Labels are ages, years and column numbers. Keeping them far inside the
// integer range keeps every bound and extent made from them (last - first + 1,
// a block's row count) exact.
constexpr int kLabelLimit = 1'000'000;

// Succeeds only when the whole text is one integer that fits an int: "12a", "1.0", an empty cell
// and a lone "+" fail. std::from_chars takes no leading plus sign, so one is stepped over first. A
// failure may still change `value` ("12a" leaves 12), so use it only after a true result.
bool whole_number(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  return !text.empty() && ec == std::errc() && end == last;
}

void check_label_range(const Sheet& sheet, int row, int column, int value) {
  if (value < -kLabelLimit || value > kLabelLimit)
    sheet_error(sheet, row, column,
                "the label " + std::to_string(value) + " lies outside the labels a table can carry, " +
                    std::to_string(-kLabelLimit) + " to " + std::to_string(kLabelLimit));
}

// Reads labels from `labels[offset...]`: the named ones first, in order, then
// whole numbers rising by one. Returns the first number and the count.
void read_labels(const Sheet& sheet, const std::vector<std::string>& labels,
                 const std::vector<std::string>& named, bool across, int fixed_index,
                 int& first, int& count) {
  // Label 0 stands in the second cell, after the corner, hence k + 2: sheet rows and columns count
  // from 1.
  auto where = [&](int k) {  // sheet row and column of label k (0-based)
    return across ? std::pair{fixed_index, k + 2} : std::pair{k + 2, fixed_index};
  };
  const int n = static_cast<int>(labels.size());
  // A missing named label and a wrong one both stop here; the message quotes what was found only
  // when there is a cell to quote.
  for (int k = 0; k < static_cast<int>(named.size()); ++k) {
    const auto [r, c] = where(k);
    if (k >= n || labels[k] != named[k])
      sheet_error(sheet, r, c,
                  "expected the label \"" + named[k] + "\"" +
                      (k < n ? ", found \"" + labels[k] + "\"" : ""));
  }
  count = 0;
  // With named = {"lead1"} and labels = {"lead1", "20", "21"}, k = 1 sets first to 20 and k = 2
  // must then be 20 + 1, giving count 2. Without numbered labels `first` is left untouched, so the
  // caller's initial value stands.
  for (int k = static_cast<int>(named.size()); k < n; ++k) {
    const auto [r, c] = where(k);
    int value = 0;
    if (!whole_number(labels[k], value))
      sheet_error(sheet, r, c, "expected a whole-number label (an age, year or column number), found \"" +
                                   labels[k] + "\"");
    check_label_range(sheet, r, c, value);
    // The first number is free; each later one must equal first + count, which rules out repeats
    // and gaps.
    if (count == 0) {
      first = value;
    } else if (value != first + count) {
      sheet_error(sheet, r, c,
                  "expected the label " + std::to_string(first + count) + ", found \"" +
                      labels[k] + "\": labels must rise by one");
    }
    ++count;
  }
}

}  // namespace

TableSheet::TableSheet(const std::filesystem::path& workbook_dir, const std::string& name,
                       const std::vector<std::string>& extra_columns,
                       const std::vector<std::string>& extra_rows)
    : sheet_(read_sheet(workbook_dir, name)),
      extra_columns_(static_cast<int>(extra_columns.size())),
      extra_rows_(static_cast<int>(extra_rows.size())) {
  // The header is copied from begin() + 1 below, so rows[0] must exist and hold at least one cell.
  if (sheet_.rows.empty() || blank(sheet_.rows[0]))
    sheet_error(sheet_, 1, 1, "expected a header row of column labels");
  // Rows as wide as the header row (a spreadsheet pads them to its used
  // range) are sound; a wider row holds a stray comma.
  const int header_cells = static_cast<int>(sheet_.rows[0].size());
  // The corner cell is dropped whatever it holds. Trailing empty cells are padding and are
  // trimmed; an empty cell between labels stays in and fails in read_labels.
  std::vector<std::string> header(sheet_.rows[0].begin() + 1, sheet_.rows[0].end());
  while (!header.empty() && header.back().empty()) header.pop_back();
  read_labels(sheet_, header, extra_columns, true, 1, first_column_, numbered_columns_);
  const int width = extra_columns_ + numbered_columns_;
  // Named columns alone are enough. The numbered count may be zero, and last_column() is then
  // first_column() - 1.
  if (width == 0) sheet_error(sheet_, 1, 2, "expected at least one column label");

  // These two run in parallel. Blank rows are skipped, so label k need not stand in sheet row k +
  // 2 as read_labels would assume; sheet_rows[k] keeps its true row for the messages and for
  // reading the values below.
  std::vector<std::string> row_labels;
  std::vector<int> sheet_rows;
  for (int r = 2; r <= static_cast<int>(sheet_.rows.size()); ++r) {
    const auto& cells = sheet_.rows[r - 1];
    if (blank(cells)) continue;
    row_labels.push_back(cells[0]);
    sheet_rows.push_back(r);
    check_row_width(sheet_, r, header_cells, "cells of the sheet's header row");
    // The row label takes cell 1 and the data cells 2 to width + 1. With width 3, cells 2 to 4 are
    // labelled and anything filled from cell 5 on is refused.
    for (int c = width + 2; c <= static_cast<int>(cells.size()); ++c)
      if (!cells[c - 1].empty())
        sheet_error(sheet_, r, c, "this cell lies right of the last labelled column");
    if (static_cast<int>(cells.size()) < width + 1)
      sheet_error(sheet_, r, static_cast<int>(cells.size()) + 1,
                  "the row ends after " + std::to_string(cells.size()) + " cells; the header labels " +
                      std::to_string(width) + " columns");
  }
  // Row labels are checked like column labels; messages name their sheet rows.
  for (int k = 0; k < static_cast<int>(extra_rows.size()); ++k)
    if (k >= static_cast<int>(row_labels.size()) || row_labels[k] != extra_rows[k])
      sheet_error(sheet_, k < static_cast<int>(sheet_rows.size()) ? sheet_rows[k] : k + 2, 1,
                  "expected the row label \"" + extra_rows[k] + "\"");
  numbered_rows_ = 0;
  for (int k = extra_rows_; k < static_cast<int>(row_labels.size()); ++k) {
    int value = 0;
    if (!whole_number(row_labels[k], value))
      sheet_error(sheet_, sheet_rows[k], 1,
                  "expected a whole-number row label (an age, year or row number), found \"" +
                      row_labels[k] + "\"");
    check_label_range(sheet_, sheet_rows[k], 1, value);
    // Blank rows do not break the run: labels 20, a blank row, then 21 give first_row_ = 20 and
    // numbered_rows_ = 2.
    if (numbered_rows_ == 0) {
      first_row_ = value;
    } else if (value != first_row_ + numbered_rows_) {
      sheet_error(sheet_, sheet_rows[k], 1,
                  "expected the row label " + std::to_string(first_row_ + numbered_rows_) +
                      ", found \"" + row_labels[k] + "\": labels must rise by one");
    }
    ++numbered_rows_;
  }
  // Named rows alone are not enough, unlike named columns.
  if (numbered_rows_ == 0)
    sheet_error(sheet_, static_cast<int>(sheet_.rows.size()) + 1, 1, "the table has no rows of values");

  // Each kept row is by now either named or numbered, so height equals sheet_rows.size() and
  // sheet_rows[i] below stays in range.
  const int height = extra_rows_ + numbered_rows_;
  cells_.assign(static_cast<std::size_t>(height) * width, 0.0);
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j)
      cells_[static_cast<std::size_t>(i) * width + j] = cell_number(sheet_, sheet_rows[i], j + 2);
}

// Checks no bounds: both positions must lie inside the block filled by the constructor.
double TableSheet::cell(int data_row, int data_column) const {
  const int width = extra_columns_ + numbered_columns_;
  return cells_[static_cast<std::size_t>(data_row) * width + data_column];
}

// Named rows and columns come first in the block, so they shift the numbered ones. With one named
// row and first_row_ = 20, row 22 is data row 1 + 22 - 20 = 3.
double TableSheet::at(int row, int column) const {
  return cell(extra_rows_ + row - first_row_, extra_columns_ + column - first_column_);
}

double TableSheet::extra_column(int k, int row) const {
  return cell(extra_rows_ + row - first_row_, k - 1);
}

double TableSheet::extra_row(int k, int column) const {
  return cell(k - 1, extra_columns_ + column - first_column_);
}

void TableSheet::error(const std::string& what) const {
  throw WorkbookError({"workbook \"" + sheet_.workbook + "\", sheet \"" + sheet_.name + "\": " + what});
}

// The match is exact: a table with more columns than asked is refused as well as one with fewer.
// An empty range asks for nothing and passes whatever the table holds.
void TableSheet::require_columns(int first, int last, const std::string& why) const {
  if (last < first) return;  // nothing is read
  if (numbered_columns_ == 0 || first_column() != first || last_column() != last)
    error("expected columns labelled " + std::to_string(first) + " to " + std::to_string(last) +
          " (" + why + "), found " +
          (numbered_columns_ == 0 ? std::string("none")
                                  : std::to_string(first_column()) + " to " +
                                        std::to_string(last_column())));
}

// Labels 2020 to 2024 satisfy a count of 5, just as 1 to 5 do.
void TableSheet::require_column_count(int count, const std::string& why) const {
  if (count < 1) return;  // nothing is read
  if (numbered_columns_ != count)
    error("expected " + std::to_string(count) + " numbered columns (" + why + "), found " +
          (numbered_columns_ == 0
               ? std::string("none")
               : std::to_string(numbered_columns_) + ", labelled " +
                     std::to_string(first_column()) + " to " + std::to_string(last_column())));
}

KeyedSheet::KeyedSheet(const std::filesystem::path& workbook_dir, const std::string& name,
                       const std::vector<std::string>& keys, int value_count)
    : sheet_(read_sheet(workbook_dir, name)), keys_(keys) {
  const int key_count = static_cast<int>(keys.size());
  if (sheet_.rows.empty()) sheet_error(sheet_, 1, 1, "expected a header row");
  const auto& header = sheet_.rows[0];
  for (int k = 0; k < key_count; ++k)
    if (k >= static_cast<int>(header.size()) || header[k] != keys[k])
      sheet_error(sheet_, 1, k + 1, "expected the key label \"" + keys[k] + "\"");
  // Value columns must be labelled 1, 2, ... directly after the keys. Columns beyond value_count
  // are neither checked here nor read below.
  for (int v = 1; v <= value_count; ++v) {
    const int c = key_count + v;
    int label = 0;
    if (c > static_cast<int>(header.size()) || !whole_number(header[c - 1], label) || label != v)
      sheet_error(sheet_, 1, c,
                  "expected the value column label " + std::to_string(v) + ": the job needs " +
                      std::to_string(value_count) + " value columns");
  }
  const int header_cells = static_cast<int>(header.size());
  for (int r = 2; r <= static_cast<int>(sheet_.rows.size()); ++r) {
    const auto& cells = sheet_.rows[r - 1];
    if (blank(cells)) continue;
    check_row_width(sheet_, r, header_cells, "cells of the sheet's header row");
    std::vector<int> key(key_count);
    for (int k = 0; k < key_count; ++k) key[k] = cell_integer(sheet_, r, k + 1);
    std::vector<double> values(value_count);
    for (int v = 0; v < value_count; ++v) {
      // Tested before the cell is read, so that a short row is reported with the number of values
      // needed.
      if (key_count + v + 1 > static_cast<int>(cells.size()))
        sheet_error(sheet_, r, key_count + v + 1,
                    "the row ends early: the job needs " + std::to_string(value_count) + " values");
      values[v] = cell_number(sheet_, r, key_count + v + 1);
    }
    // emplace leaves an existing entry alone and reports false, so a repeated key combination
    // stops the load instead of silently losing a row.
    if (!rows_.emplace(key, std::move(values)).second)
      sheet_error(sheet_, r, 1, "a second row for the same keys");
  }
}

// Looks the whole key vector up at once, so its numbers must follow the order of the key columns.
// key_counts plays no part in the search and serves only the message; both vectors need an entry
// for each key column. The returned reference points into rows_ and is valid as long as this
// object lives.
const std::vector<double>& KeyedSheet::row(const std::vector<int>& key,
                                           const std::vector<int>& key_counts) const {
  const auto found = rows_.find(key);
  if (found != rows_.end()) return found->second;
  std::string which, needed;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    which += (k ? ", " : "") + keys_[k] + " " + std::to_string(key[k]);
    needed += (k ? ", " : "") + keys_[k] + " 1 to " + std::to_string(key_counts[k]);
  }
  throw WorkbookError({"workbook \"" + sheet_.workbook + "\", sheet \"" + sheet_.name +
                           "\": no row for " + which,
                       "the job needs a row for every " + needed});
}

}  // namespace comms
