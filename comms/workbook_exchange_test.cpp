/*
 * Exercises the workbook exchange and the CSV reader on real files, where a workbook is a folder
 * and each sheet a CSV file inside it. Each exchange test builds a fresh Book, passes parallel
 * lists with one entry per range, and then compares the data array or the text of the files left
 * on disk. Refusals are caught by error_lines, which turns a WorkbookError into its lines. The
 * array is filled column by column within a range, so expected values read down the sheet before
 * they read across.
 */
#include "comms/workbook_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace comms {
namespace {

// The member order matters: dir is initialised from root.path(), so root has to be declared first.
struct Book {
  TempRoot root;
  fs::path dir = root.path() / "book.xls";
  Book() {
    // The sheet is uneven on purpose: column 1 is blank in rows 2 and 3, row 3 column 3 holds
    // text, and there is no row 4.
    root.write_file("book.xls/cases.csv", "label,1,2\n,3,4\n,5,x\n");
    root.write_file("book.xls/other.csv", "kept\n");
  }
};

// Any other exception type passes through and fails the test. When nothing is thrown the failure
// is recorded but the caller carries on with an empty list, so callers check the size before they
// index it.
std::vector<std::string> error_lines(const std::function<void()>& f) {
  try {
    f();
  } catch (const WorkbookError& e) {
    return e.lines();
  }
  ADD_FAILURE() << "no workbook error";
  return {};
}

TEST(WorkbookExchange, ReadGivesTheCellsAndBlankOrMissingCellsAsZero) {
  Book b;
  const std::vector<std::string> sheets{"cases", "cases"};
  const std::vector<int> first_rows{1, 3}, first_columns{2, 1}, rows{2, 2}, columns{2, 2};
  // The -1 fill shows whether blank and missing cells are really set to zero or merely left alone.
  std::vector<double> data(2 * 2 * 2, -1.0);
  // Range 1 gives B1, B2, C1, C2 = 1, 3, 2, 4; range 2 gives A3, A4, B3, B4 = 0, 0, 5, 0.
  EXCEL_COMMS(b.dir, "", kExcelRead, 2, sheets, first_rows, first_columns, rows, columns, 2, 2,
              data);
  // Range 1: B1:C2; range 2: A3:B4 (A3 blank, row 4 missing).
  EXPECT_EQ(data, (std::vector<double>{1, 3, 2, 4, 0, 0, 5, 0}));
}

TEST(WorkbookExchange, ReadOfATextCellNamesIt) {
  Book b;
  const std::vector<std::string> sheets{"cases"};
  std::vector<double> data(1);
  const auto lines = error_lines([&] {
    EXCEL_COMMS(b.dir, "", kExcelRead, 1, sheets, std::vector<int>{3}, std::vector<int>{3},
                std::vector<int>{1}, std::vector<int>{1}, 1, 1, data);
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "workbook \"book.xls\", sheet \"cases\", row 3, column 3: expected a "
                      "number, found \"x\"");
}

TEST(WorkbookExchange, FillTemplateWritesACopyAndLeavesTheTemplate) {
  Book b;
  const fs::path copy = b.root.path() / "out" / "copy.xls";
  fs::create_directories(copy.parent_path());
  // A workbook already stands at the target, with a sheet the template lacks; it must be gone
  // afterwards, so the copy replaces the folder rather than merging into it.
  b.root.write_file("out/copy.xls/stale.csv", "old\n");
  const std::vector<std::string> sheets{"cases"};
  // The range starts at row 2, column 4, just past the existing cells: 0.1 and 1e300 go down
  // column 4, -2.5 and 7 down column 5. Row 1 is outside the range and is not padded.
  std::vector<double> data{0.1, 1e300, -2.5, 7};
  EXCEL_COMMS(b.dir, copy, kExcelFillTemplate, 1, sheets, std::vector<int>{2},
              std::vector<int>{4}, std::vector<int>{2}, std::vector<int>{2}, 2, 2, data);
  EXPECT_EQ(b.root.read_file("out/copy.xls/cases.csv"),
            "label,1,2\n,3,4,0.1,-2.5\n,5,x,1e+300,7\n");
  EXPECT_EQ(b.root.read_file("out/copy.xls/other.csv"), "kept\n");
  EXPECT_FALSE(fs::exists(copy / "stale.csv"));
  EXPECT_EQ(b.root.read_file("book.xls/cases.csv"), "label,1,2\n,3,4\n,5,x\n");
  // What was written reads back as the same reals.
  std::vector<double> back(4);
  EXCEL_COMMS(copy, "", kExcelRead, 1, sheets, std::vector<int>{2}, std::vector<int>{4},
              std::vector<int>{2}, std::vector<int>{2}, 2, 2, back);
  EXPECT_EQ(back, data);
}

// A cell holds a number or nothing: a value that is not a number (an
// undefined rate) is written as an empty cell, where a template's text would
// otherwise stand beside numbers as "nan".
TEST(WorkbookExchange, ANonNumberIsWrittenAsAnEmptyCell) {
  Book b;
  const fs::path copy = b.root.path() / "copy.xls";
  const std::vector<std::string> sheets{"cases"};
  // The infinity is treated like the NaN. Both fall in row 2 and blank out the 3 and 4 that stood
  // there, while row 3 takes 0.25 and 7, the latter over the text x.
  std::vector<double> data{std::nan(""), 0.25, HUGE_VAL, 7};
  EXCEL_COMMS(b.dir, copy, kExcelFillTemplate, 1, sheets, std::vector<int>{2},
              std::vector<int>{2}, std::vector<int>{2}, std::vector<int>{2}, 2, 2, data);
  EXPECT_EQ(b.root.read_file("copy.xls/cases.csv"), "label,1,2\n,,\n,0.25,7\n");
}

TEST(WorkbookExchange, WriteBackChangesTheWorkbookItself) {
  Book b;
  const std::vector<std::string> sheets{"other"};
  std::vector<double> data{3};
  // Source and target are the same path, which this mode accepts and the fill-template mode
  // refuses. Column 2 lies past the end of the row, so the row grows by one cell.
  EXCEL_COMMS(b.dir, b.dir, kExcelWriteBack, 1, sheets, std::vector<int>{1}, std::vector<int>{2},
              std::vector<int>{1}, std::vector<int>{1}, 1, 1, data);
  EXPECT_EQ(b.root.read_file("book.xls/other.csv"), "kept,3\n");
}

// Each refused exchange names the workbook the analyst can mend: a template's
// own sheet, not the copy it was being filled into.
TEST(WorkbookExchange, RefusedExchanges) {
  Book b;
  // A folder bearing a sheet's file name exists but cannot be read as a file, which separates the
  // unreadable sheet from the absent one.
  b.root.write_file("book.xls/folder.csv/inside.csv", "1\n");
  const fs::path copy = b.root.path() / "c.xls";
  const std::string template_folder_sheet = (b.dir / "folder.csv").string();
  std::vector<double> data(4);
  const std::vector<int> one{1}, two{2}, three{3};
  const struct {
    const char* exchange;
    fs::path book, save_as;
    int mode;
    const char* sheet;
    // Row count of the single range, which starts at row 1, column 1 and is one column wide; three
    // rows do not fit the 2 x 2 data array.
    std::vector<int> rows;
    std::vector<std::string> expected;  // the lines, or the start of the first line alone
  } cases[] = {
      {"a read of a workbook that is not there", b.root.path() / "none.xls", "", kExcelRead, "cases", one,
       {"workbook \"none.xls\" not found"}},
      {"a template without the sheet", b.dir, copy, kExcelFillTemplate, "gone", one,
       {"workbook \"book.xls\" has no sheet \"gone\"", "expected the file " + (b.dir / "gone.csv").string()}},
      {"a template whose sheet is a folder", b.dir, copy, kExcelFillTemplate, "folder", one,
       {"unable to read the sheet \"" + template_folder_sheet + "\"", "the system reports: Is a directory"}},
      {"a write-back whose sheet is a folder", b.dir, b.dir, kExcelWriteBack, "folder", one,
       {"unable to read the sheet \"" + template_folder_sheet + "\"", "the system reports: Is a directory"}},
      {"a read whose sheet is a folder", b.dir, "", kExcelRead, "folder", one,
       {"unable to read the sheet \"" + template_folder_sheet + "\"", "the system reports: Is a directory"}},
      {"a template filled into itself", b.dir, b.dir, kExcelFillTemplate, "cases", one,
       {"workbook \"book.xls\": a template is filled into a copy under another name"}},
      {"a range outside the data array", b.dir, "", kExcelRead, "cases", three,
       {"workbook \"book.xls\""}},
      {"an exchange mode that does not exist", b.dir, "", 5, "cases", two,
       {"workbook \"book.xls\": mode 5 is not an exchange mode (0, 1 or 2)"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> sheets{c.sheet};
    const auto lines = error_lines(
        [&] { EXCEL_COMMS(c.book, c.save_as, c.mode, 1, sheets, one, one, c.rows, one, 2, 2, data); });
    if (c.expected.size() == 1) {
      ASSERT_FALSE(lines.empty()) << c.exchange;
      EXPECT_TRUE(lines[0].starts_with(c.expected[0])) << c.exchange << ": " << lines[0];
    } else {
      EXPECT_EQ(lines, c.expected) << c.exchange;
    }
    // Nothing is left where the copy would have gone.
    EXPECT_FALSE(fs::exists(copy)) << c.exchange;
  }
  // The table above checks only how this message begins, so the reason for the refusal is looked
  // for here.
  EXPECT_NE(error_lines([&] {
              EXCEL_COMMS(b.dir, "", kExcelRead, 1, std::vector<std::string>{"cases"}, one, one, three, one, 2,
                          2, data);
            })[0].find("outside the data array of 2 x 2"),
            std::string::npos);
}

TEST(CsvFileRead, FirstValuesOfTheFirstLinesAndTheStatus) {
  TempRoot root;
  root.write_file("t.csv", "1,2,3\n4,5,6\n");
  root.write_file("short.csv", "1,2\n4\n");
  root.write_file("bad.csv", "1,z\n");
  const struct {
    const char* file;
    int rows, columns, status;
    // Expected values, column by column: the 3 x 2 read of short.csv gives 1, 4, 0 and then 2, 0,
    // 0, with zeros for the missing cells. In bad.csv the 1 before the bad cell is kept.
    std::vector<double> data;
  } cases[] = {
      {"t.csv", 2, 2, 0, {1, 4, 2, 5}},
      {"t.csv", 1, 3, 0, {1, 2, 3}},
      {"short.csv", 3, 2, kCsvShort, {1, 4, 0, 2, 0, 0}},
      {"bad.csv", 1, 2, kCsvBadValue, {1, 0}},
      {"missing.csv", 1, 1, kCsvOpenFailed, {0}},
  };
  for (const auto& c : cases) {
    // Neither start value is an expected result, so a status or an element the reader fails to set
    // shows up, even when the file cannot be opened.
    std::vector<double> data(c.data.size(), -1.0);
    int status = -9;
    CSV_FILE_READ(root.path() / c.file, data, c.rows, c.columns, status);
    EXPECT_EQ(status, c.status) << c.file;
    EXPECT_EQ(data, c.data) << c.file;
  }
}

}  // namespace
}  // namespace comms
