// The two tax test job kinds end to end: the example job turned into a tax
// test, the bundled tax test workbooks, the workbook library and the
// tax-benefit calculator, through the job loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

namespace fs = std::filesystem;

// Job-table columns of the two records whose elements the tests change.
constexpr int kAnalysisOptions = 40;
constexpr int kPolicyParameters = 26;

// Splits a sheet at its commas, keeping empty cells so that positions stay those of the sheet. An
// empty line becomes an empty row, and a file that cannot be opened gives no rows.
std::vector<std::vector<std::string>> read_cells(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    // getline yields nothing after a final comma: "a,b," gives two cells, and the third, empty one
    // is added here. Without it a rewritten row would lose its last comma.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    rows.push_back(cells);
  }
  return rows;
}

// A cell that does not start with a number reads as 0, so this suits files of results without
// labels.
std::vector<std::vector<double>> read_numbers(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  for (const auto& cells : read_cells(path)) {
    std::vector<double> row;
    for (const std::string& cell : cells) row.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// Read in binary, so that comparisons of two files are byte by byte.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example root with its job made a tax test as the job stands: element
// `element` of AnalysisOptions on, element 33 choosing CSV output or not (the
// example asks for no tax outputs beyond the standard 20).
struct TaxTestRoot {
  // Each test works on its own copy of the example, so it may spoil cells and write results
  // without touching the bundled files.
  TempRoot root;
  fs::path example = fs::path(EXAMPLES_DIR) / "uk";

  TaxTestRoot(int element, double csv_output) {
    fs::copy(example / "Job File1", root.path() / "Job File1");
    fs::copy(example / "base_files", root.path() / "base_files", fs::copy_options::recursive);
    fs::copy(example / "analysis_files", root.path() / "analysis_files",
             fs::copy_options::recursive);
    // Element 52 turns on tax test 1 and element 53 tax test 2.
    set_job_cell(kAnalysisOptions, element, 1);
    set_job_cell(kAnalysisOptions, 33, csv_output);
  }

  // Element k of the record in job-table column `column` is sheet row k + 1.
  void set_job_cell(int column, int element, double value) {
    // The whole table is read, one cell changed and the file written again, so calls can follow
    // one another and each keeps the changes before it.
    const fs::path path = root.path() / "Job File1" / "job_table.csv";
    auto rows = read_cells(path);
    // The rows count from 0 here, so index `element` is sheet row element + 1: element 33 is row
    // 34. at() throws if the table is too short.
    auto& row = rows.at(static_cast<std::size_t>(element));
    // A row that ends before the column is padded with empty cells.
    if (row.size() < static_cast<std::size_t>(column)) row.resize(static_cast<std::size_t>(column));
    std::ostringstream cell;
    cell << value;
    row[static_cast<std::size_t>(column - 1)] = cell.str();
    // Opened only after read_cells has closed its own stream, since truncating first would lose
    // the rows. The stream closes on return, so a run that follows finds the complete file.
    std::ofstream out(path, std::ios::trunc);
    for (const auto& r : rows) {
      for (std::size_t c = 0; c < r.size(); ++c) out << (c ? "," : "") << r[c];
      out << '\n';
    }
  }

  // Runs the root through the job loop and returns its status. The console text replaces what the
  // string held before, and is handed back on failure too, so that tests can show it or search it
  // for the stop message.
  int run(std::string& console) {
    std::ostringstream out;
    std::istringstream in;
    const int status = run_model(out, in, root.path());
    console = out.str();
    return status;
  }
  fs::path analysis_files() const { return root.path() / "analysis_files"; }
};

// The sizes are asserted before the values, so a wrong count is reported as such.
void expect_plausible_rows(const std::vector<std::vector<double>>& rows, std::size_t count,
                           std::size_t columns) {
  ASSERT_EQ(rows.size(), count);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), columns);
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(TaxTestJobs, TaxTest1WritesOneCsvRowPerAmountPair) {
  TaxTestRoot t(52, 1);
  std::string console;
  ASSERT_EQ(t.run(console), 0) << console;
  EXPECT_NE(console.find("completed full model run of job"), std::string::npos) << console;
  // Ten pairs in the bundled table; net income after costs is at most net income.
  const auto rows = read_numbers(t.analysis_files() / "anals" / "tax_test1.csv");
  expect_plausible_rows(rows, 10, 4);
  // The small margin allows for rounding where both incomes are equal.
  for (const auto& row : rows) EXPECT_LE(row[1], row[0] + 1e-9);
  EXPECT_GT(rows[9][0], rows[1][0]);  // more earnings, more net income
}

// Further outputs the tax output count does not hold stop test 1 before any
// case, saying which element to set.
TEST(TaxTestJobs, TaxTest1WithFurtherOutputsNotHeldStopsSayingWhatToSet) {
  struct Case {
    double element12, element13;
    const char* lines;
  };
  // The outputs asked for are element 13 minus element 12, those held are element 13 minus 20.
  // With 20 and 0, 20 are asked for and none held, so only one setting is offered. With 23 and 0,
  // 23 are asked for and 3 held, so element 12 may become 23 for none or 20 for those 3.
  const Case cases[] = {
      {0, 20,
       "tax test 1: PolicyParameters element 13 (20) minus element 12 (0) asks for 20 tax outputs "
       "beyond the standard 20\n"
       "expected 0 to 0 further outputs, as many as the tax output count (PolicyParameters element "
       "13) holds beyond 20\n"
       "set element 12 (job_table.csv column 26, row 13) to 20, as element 13, for none\n"
       "press enter to exit\n"},
      {0, 23,
       "tax test 1: PolicyParameters element 13 (23) minus element 12 (0) asks for 23 tax outputs "
       "beyond the standard 20\n"
       "expected 0 to 3 further outputs, as many as the tax output count (PolicyParameters element "
       "13) holds beyond 20\n"
       "set element 12 (job_table.csv column 26, row 13) to 23, as element 13, for none, or to 20 "
       "for the 3 beyond the standard 20\n"
       "press enter to exit\n"},
  };
  for (const Case& c : cases) {
    TaxTestRoot t(52, 1);
    t.set_job_cell(kPolicyParameters, 12, c.element12);
    t.set_job_cell(kPolicyParameters, 13, c.element13);
    std::string console;
    EXPECT_EQ(t.run(console), 1);
    EXPECT_NE(console.find(c.lines), std::string::npos) << console;
    // The absent file shows that the stop came before any result was written.
    EXPECT_FALSE(fs::exists(t.analysis_files() / "anals" / "tax_test1.csv"));
  }
}

TEST(TaxTestJobs, TaxTest1FillsACopyOfItsWorkbook) {
  // With CSV output off the results go into a copy of the workbook under anals, and the source
  // must stay as it was.
  TaxTestRoot t(52, 0);
  // Taken before the run, for the comparison afterwards.
  const std::string source = file_text(t.analysis_files() / "tax_test1" / "analysis.csv");
  std::string console;
  ASSERT_EQ(t.run(console), 0) << console;
  EXPECT_EQ(file_text(t.analysis_files() / "tax_test1" / "analysis.csv"), source);
  const auto cells = read_cells(t.analysis_files() / "anals" / "tax_test1" / "analysis.csv");
  ASSERT_GE(cells.size(), 24u);
  // Ten amount pairs fill rows 15 to 24, with their four results in columns C to F.
  for (int row = 15; row <= 24; ++row) {
    const auto& r = cells[static_cast<std::size_t>(row - 1)];
    ASSERT_GE(r.size(), 6u) << row;
    for (int col = 3; col <= 6; ++col) {
      char* end = nullptr;
      std::strtod(r[static_cast<std::size_t>(col - 1)].c_str(), &end);
      // strtod must reach the end of the cell, so a label left in a result cell fails.
      EXPECT_EQ(*end, '\0') << "row " << row << " column " << col;
    }
  }
  // Cell A4.
  EXPECT_EQ(cells[3][0], "age");  // the template's labels stay
}

TEST(TaxTestJobs, TaxTest2WritesOneCsvRowPerCase) {
  TaxTestRoot t(53, 1);
  std::string console;
  ASSERT_EQ(t.run(console), 0) << console;
  const auto rows = read_numbers(t.analysis_files() / "anals" / "tax_test2.csv");
  // The six bundled cases, with four results each.
  expect_plausible_rows(rows, 6, 4);
  for (const auto& row : rows) EXPECT_GE(row[3], 0.0);  // non-discretionary costs
}

TEST(TaxTestJobs, TaxTest2KeepsItsCasesAndFillsACopy) {
  TaxTestRoot t(53, 0);
  const fs::path source = t.analysis_files() / "tax_test2" / "analysis.csv";
  const std::string before = file_text(source);
  std::string console;
  ASSERT_EQ(t.run(console), 0) << console;
  EXPECT_EQ(file_text(source), before);
  const auto copy = read_cells(t.analysis_files() / "anals" / "tax_test2" / "analysis.csv");
  const auto cases = read_cells(source);
  ASSERT_GE(copy.size(), 12u);
  // The six cases stand in rows 7 to 12 in both files. The indices below are one less than the
  // sheet's rows and columns.
  for (int row = 7; row <= 12; ++row) {
    const auto& r = copy[static_cast<std::size_t>(row - 1)];
    ASSERT_GE(r.size(), 15u);
    // Columns A to K as in the source, L to O the results.
    for (int col = 1; col <= 11; ++col)
      EXPECT_EQ(std::strtod(r[col - 1].c_str(), nullptr),
                std::strtod(cases[row - 1][col - 1].c_str(), nullptr));
  }
  // A second run reads the same cases and writes the same results.
  const std::string first = file_text(t.analysis_files() / "anals" / "tax_test2" / "analysis.csv");
  // The run uses the same root, so it meets the copy left by the first one. Equal bytes afterwards
  // show that earlier results neither pile up nor change the cases read.
  ASSERT_EQ(t.run(console), 0) << console;
  EXPECT_EQ(file_text(t.analysis_files() / "anals" / "tax_test2" / "analysis.csv"), first);
}

TEST(TaxTestJobs, TaxTest2With99994CasesStopsWithItsTwoLines) {
  TaxTestRoot t(53, 1);
  const fs::path source = t.analysis_files() / "tax_test2" / "analysis.csv";
  auto cells = read_cells(source);
  // Cell C3 holds the number of cases. They start in row 7, so 99994 of them would end in row
  // 100000, one past the limit; 99993 would just fit.
  cells[2][2] = "99994";
  std::ofstream out(source, std::ios::trunc);
  for (const auto& r : cells) {
    for (std::size_t c = 0; c < r.size(); ++c) out << (c ? "," : "") << r[c];
    out << '\n';
  }
  // The stream lives until the end of the test, so without this close the run could read a file
  // whose last rows are still in the buffer.
  out.close();
  std::string console;
  EXPECT_EQ(t.run(console), 1);
  EXPECT_NE(console.find("Not set up to write to reference beyond Excel row 99999\n"
                         "Reduce number of rows of input and restart\n"
                         "press enter to exit\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(fs::exists(t.analysis_files() / "anals" / "tax_test2.csv"));
}

// A case the tax-benefit calculator would refuse stops before the call,
// naming the harness, the case, the cell and what was expected (the
// calculator itself knows no workbook); the lines follow the calculator's own
// where it has one.
TEST(TaxTestJobs, SpoiledCasesStopNamingTheCaseAndTheCell) {
  // In tax test 2 a case's number is its row minus 6, so the spoiled cell in row 9 must be
  // reported as case 3. The row and column given here must also come back as the cell's name: row
  // 9, column 2 is B9.
  const struct {
    const char* spoiled;
    int element;  // AnalysisOptions element of the test
    const char* workbook;
    int row, column;
    const char* value;
    std::vector<std::string> expected;  // "<book>": the workbook's path
  } cases[] = {
      {"no adults in case 3", 53, "tax_test2", 9, 2, "0",
       {"tax test 2: the number of adults of case 3 in cell B9 of sheet \"analysis\" of <book> is 0",
        "expected a number from 1 to 2 (input element 19 of the tax-benefit calculator)"}},
      {"-1 children in case 2", 53, "tax_test2", 8, 3, "-1",
       {"tax test 2: the number of children of case 2 in cell C8 of sheet \"analysis\" of <book> is -1",
        "expected a number from 0 to 100 (input element 20 of the tax-benefit calculator)"}},
      {"health state 0 of the first adult of case 1", 53, "tax_test2", 7, 6, "0",
       {"problem with health states loaded into tax module for 1st adult",
        "tax test 2: the health state of the first adult in cell F7 of sheet \"analysis\" of <book> is 0",
        "expected a health state from 1 to 10, whose probability (input elements 87 to 96) is then 1"}},
      {"health state 11 of the second adult of case 2", 53, "tax_test2", 8, 7, "11",
       {"problem with health states loaded into tax module for 2nd adult",
        "tax test 2: the health state of the second adult in cell G8 of sheet \"analysis\" of <book> is 11",
        "expected a health state from 1 to 10, whose probability (input elements 97 to 106) is then 1"}},
      {"three adults", 52, "tax_test1", 5, 3, "3",
       {"tax test 1: the number of adults in cell C5 of sheet \"analysis\" of <book> is 3",
        "expected a number from 1 to 2 (input element 19 of the tax-benefit calculator)"}},
      {"an ownership probability of 1.5", 52, "tax_test1", 5, 9, "1.5",
       {"tax test 1: the probability of home ownership in cell I5 of sheet \"analysis\" of <book> is 1.5",
        "expected a number from 0 to 1 (input element 32 of the tax-benefit calculator)"}},
      {"-1 dependants aged 4", 52, "tax_test1", 9, 5, "-1",
       {"tax test 1: a number of children in cell E9 of sheet \"analysis\" of <book> is -1",
        "expected a number from 0 to 100 (input element 45 of the tax-benefit calculator)"}},
      {"health state 0 of the first adult", 52, "tax_test1", 5, 16, "0",
       {"problem with health states loaded into tax module for 1st adult",
        "tax test 1: the health state of the first adult in cell P5 of sheet \"analysis\" of <book> is 0",
        "expected a health state from 1 to 10, whose probability (input elements 87 to 96) is then 1"}},
  };
  for (const auto& c : cases) {
    // A new root for each case, so that one spoiled cell does not carry over to the next.
    TaxTestRoot t(c.element, 1);
    const fs::path book = t.analysis_files() / c.workbook;
    set_sheet_cell(book / "analysis.csv", c.row, c.column, c.value);
    std::string console;
    EXPECT_EQ(t.run(console), 1) << c.spoiled << "\n" << console;
    std::string lines;
    // Taken by value, because the placeholder is replaced in the copy while the table of cases
    // stays as it is.
    for (std::string line : c.expected) {
      // The root's path is known only at run time, so the workbook's path is put in here. The 6 is
      // the length of "<book>"; lines without it stay unchanged.
      if (const std::size_t at = line.find("<book>"); at != std::string::npos) line.replace(at, 6, book.string());
      lines += line + "\n";
    }
    // Searched as one block, so the lines must follow one another in this order with the prompt
    // directly after them.
    EXPECT_NE(console.find(lines + "press enter to exit\n"), std::string::npos) << c.spoiled << "\n" << console;
  }
}

}  // namespace
