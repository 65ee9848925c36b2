/*
 * Turns ages, columns and table numbers into checked 1-based cells of the workbook arrays. The
 * at() reads are tested against the extents of the stored array, not against the per-table bounds,
 * which the age and year accessors fetch through bound().
 */
#include "parameters/age_year_block.h"

#include "core/fatal.h"
#include "core/text.h"

std::string AgeYearBlockView::table_name(int k) const {
  return format("%s table %d", workbook, workbook_table(k));
}

int AgeYearBlockView::bound(const Vec1<int>& v, int k) const {
  // The bound vectors go by workbook number: block table 2 with an offset of 10 reads element 12.
  const int t = workbook_table(k);
  if (t < 1 || t > v.size())
    fatal_stop({format("%s: no bounds for table %d", workbook, t),
                format("expected bounds for tables 1 to %ld", static_cast<long>(v.size()))});
  return v(t);
}

double AgeYearBlockView::at(int age, int column, int k) const {
  const long rows = values->extent(1), columns = values->extent(2), tables = values->extent(3);
  // With row_lo 16, age 20 is row 5. Column 0 becomes storage column 1, the number the message
  // reports.
  const long row = age - row_lo + 1, col = column + 1;
  if (k < 1 || k > tables || row < 1 || row > rows || col < 1 || col > columns)
    fatal_stop(
        {format("%s: no cell for age %d in column %d", table_name(k).c_str(), age, column + 1),
         format("expected ages %d to %ld, columns 1 to %ld and block tables 1 to %ld", row_lo,
                row_lo + rows - 1, columns, tables)});
  return (*values)(row, col, k);
}

double AgeTableView::at(int age, int column) const {
  // Only the age is shifted here, as column already counts from 1.
  const long row = age - first_age + 1;
  if (row < 1 || row > values->extent(1) || column < 1 || column > values->extent(2))
    fatal_stop({format("%s: no cell for age %d in column %d", name, age, column),
                format("expected ages %d to %d and columns 1 to %ld", first_age, last_age(),
                       values->extent(2))});
  return (*values)(row, column);
}
