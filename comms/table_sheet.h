#pragma once
// A parameter table as a labelled sheet: the header row labels the columns, the
// first cell of each further row labels the row. Numeric labels are whole
// numbers rising by one (ages, years or column numbers), so the first and last
// label give the table's bounds. Named labels (such as "lead1") stand for the
// extra rows or columns that some kinds of table carry before their numbered
// ones, in a fixed order.
//
// A keyed sheet is a long table: its first columns are whole-number keys, the
// rest values numbered 1, 2, ...; one row per key combination.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sheet.h"

namespace comms {

class TableSheet {
 public:
  // Reads `<workbook_dir>/<sheet>.csv`; `extra_columns` and `extra_rows` are the
  // named labels the table must carry before its numbered ones.
  TableSheet(const std::filesystem::path& workbook_dir, const std::string& sheet,
             const std::vector<std::string>& extra_columns,
             const std::vector<std::string>& extra_rows);

  int first_row() const { return first_row_; }
  int last_row() const { return first_row_ + numbered_rows_ - 1; }
  int first_column() const { return first_column_; }
  int last_column() const { return first_column_ + numbered_columns_ - 1; }
  int numbered_rows() const { return numbered_rows_; }
  int numbered_columns() const { return numbered_columns_; }

  // Value at a numbered row and column (labels, not positions).
  double at(int row, int column) const;
  // Value in the k-th named column (1-based) at a numbered row.
  double extra_column(int k, int row) const;
  // Value in the k-th named row (1-based) at a numbered column.
  double extra_row(int k, int column) const;

  // Refuses a table whose numbered columns are not exactly `first` to `last`.
  void require_columns(int first, int last, const std::string& why) const;
  // Refuses a table without exactly `count` numbered columns, whatever their
  // first label: tables whose columns are read by position and whose labels
  // may be the calendar years they hold.
  void require_column_count(int count, const std::string& why) const;

  [[noreturn]] void error(const std::string& what) const;
  const Sheet& sheet() const { return sheet_; }

 private:
  double cell(int data_row, int data_column) const;  // 0-based past the labels

  Sheet sheet_;
  int extra_columns_ = 0, extra_rows_ = 0;
  int first_row_ = 1, first_column_ = 1;
  int numbered_rows_ = 0, numbered_columns_ = 0;
  std::vector<double> cells_;  // (extra + numbered) rows x (extra + numbered) columns, row-major
};

class KeyedSheet {
 public:
  KeyedSheet(const std::filesystem::path& workbook_dir, const std::string& sheet,
             const std::vector<std::string>& keys, int value_count);
  // The values of the row with these keys; throws naming the keys and the
  // ranges the job needs when the sheet has no such row.
  const std::vector<double>& row(const std::vector<int>& key,
                                 const std::vector<int>& key_counts) const;

 private:
  Sheet sheet_;
  std::vector<std::string> keys_;
  std::map<std::vector<int>, std::vector<double>> rows_;
};

}  // namespace comms
