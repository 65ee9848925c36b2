#pragma once
// A read-only view of one block of age-by-year tables of a parameter workbook,
// as the job loader hands it over: block row r is age row_lo + r - 1 for every
// table, block columns are counted from 0 here (column n is storage column
// n + 1), and the per-table bound vectors are indexed by the workbook's own
// table number, which is the block table number plus table_offset. Every read
// is checked, so a table placed outside its block stops the job with a message
// naming the workbook instead of reading another table's cells.

#include <string>

#include "core/arrays.h"

struct AgeYearBlockView {
  const char* workbook = "";
  const Array3<double>* values = nullptr;
  int row_lo = 0;     // age of block row 1
  int column_lo = 0;  // earliest first year over the block's tables
  const Vec1<int>* first_row = nullptr;
  const Vec1<int>* last_row = nullptr;
  const Vec1<int>* first_column = nullptr;
  const Vec1<int>* last_column = nullptr;
  int table_offset = 0;

  int workbook_table(int k) const { return k + table_offset; }
  int first_age(int k) const { return bound(*first_row, k); }
  int last_age(int k) const { return bound(*last_row, k); }
  int first_year(int k) const { return bound(*first_column, k); }
  int last_year(int k) const { return bound(*last_column, k); }

  // Value of block table k at `age` in block column `column` (from 0).
  double at(int age, int column, int k) const;

  std::string table_name(int k) const;

 private:
  int bound(const Vec1<int>& v, int k) const;
};

// A read-only view of a by-age table of a workbook: row r is age first_age + r - 1.
struct AgeTableView {
  const char* name = "";
  const Array2<double>* values = nullptr;
  int first_age = 0;
  int last_age() const { return first_age + static_cast<int>(values->extent(1)) - 1; }
  // Column `column` (from 1) at `age`; a cell outside the table stops the job.
  double at(int age, int column) const;
};
