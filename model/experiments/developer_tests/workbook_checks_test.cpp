/*
 * Tests CSV and workbook reading on files made inside temporary folders. One test sends a table
 * through the writer and back, and its counterpart runs the reader on an empty folder. The last
 * builds two sheets whose cell values encode their position, so every cell of the returned pages
 * can be predicted from the range's corner.
 */
#include "experiments/developer_tests/workbook_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "experiments/developer_tests/file_checks.h"
#include "testing/temp_root.h"

namespace {

// What the CSV writer test writes, the CSV reader test reads back through the
// workbook library.
TEST(DeveloperWorkbookTests, CsvReaderReadsWhatTheCsvWriterWrote) {
  TempRoot root;
  run_csv_writer_test(root.path());
  const CsvReaderTest r = run_csv_reader_test(root.path());
  EXPECT_EQ(r.check1_status, 0);
  EXPECT_EQ(r.check2_status, 0);
  // The tolerance is relative, so a zero in the table has to come back as exactly zero.
  const Array2<double> table = csv_writer_test_table();
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 4; ++j)
      EXPECT_NEAR(r.check1(i, j), table(i, j), 5e-5 * std::fabs(table(i, j))) << i << "," << j;
  const double column[5] = {0, 2, 1, 0, 2};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.check2(i, 1), column[i - 1]);
}

// No writer runs here, so both reads must report a nonzero status.
TEST(DeveloperWorkbookTests, CsvReaderKeepsTheStatusOfAMissingFile) {
  TempRoot root;
  const CsvReaderTest r = run_csv_reader_test(root.path());
  EXPECT_NE(r.check1_status, 0);
  EXPECT_NE(r.check2_status, 0);
}

// Sheet cells hold 100 x row + column, so each page shows where it came from.
std::string numbered_sheet(int rows, int columns) {
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) text += (c > 1 ? "," : "") + std::to_string(100 * r + c);
    text += '\n';
  }
  return text;
}

TEST(DeveloperWorkbookTests, WorkbookReadFillsOnePagePerRange) {
  TempRoot folder;
  folder.write_file("test excel.xlsx/check1.csv", numbered_sheet(20, 14));
  folder.write_file("test excel.xlsx/check2 abb z.csv", numbered_sheet(22, 10));
  const Array3<double> data = run_workbook_read_test(folder.path());
  // The pages share one shape, the largest range each way: 12 rows from the third, 8 columns from
  // the second.
  ASSERT_EQ(data.extent(1), 12);
  ASSERT_EQ(data.extent(2), 8);
  ASSERT_EQ(data.extent(3), 3);
  const struct {
    int first_row, first_column, rows, columns;
  } ranges[] = {{10, 6, 9, 7}, {4, 2, 3, 8}, {10, 3, 12, 4}};
  for (int k = 1; k <= 3; ++k) {
    const auto& g = ranges[k - 1];
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 8; ++j) {
        // Cells beyond a page's own range must be zero; inside, page 1 starts at row 10, column 6,
        // hence 1006.
        const bool inside = i <= g.rows && j <= g.columns;
        const double expected =
            inside ? 100.0 * (g.first_row + i - 1) + (g.first_column + j - 1) : 0.0;
        EXPECT_EQ(data(i, j, k), expected) << k << ": " << i << "," << j;
      }
  }
}

}  // namespace
