// The tax test harnesses on the loaded example job with the real tax-benefit
// calculator, their workbooks read from the bundled sheets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/tax_test1.h"
#include "experiments/tax_test2.h"
#include "experiments/tax_test_testing.h"
#include "experiments/tax_tests.h"
#include "jobs/load_job.h"
#include "testing/temp_root.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

namespace fs = std::filesystem;

// The number cells of a bundled sheet into the in-memory workbook `book`.
void load_sheet(MemoryWorkbooks& books, const fs::path& book, const fs::path& sheet) {
  std::ifstream in(sheet);
  // A failed assertion returns from this function only; the constructor that called it carries on.
  ASSERT_TRUE(in) << sheet;
  int row = 0;
  for (std::string line; std::getline(in, line);) {
    // Rows and columns count from 1, as in the sheet, so an empty line or cell still moves the
    // position on.
    ++row;
    std::istringstream cells(line);
    int column = 0;
    for (std::string cell; std::getline(cells, cell, ',');) {
      ++column;
      char* end = nullptr;
      const double value = std::strtod(cell.c_str(), &end);
      // A cell counts as a number only if strtod reads it to its end, which leaves labels out. An
      // empty cell needs its own test because its end is '\0' as well.
      if (!cell.empty() && *end == '\0') books.set(book, row, column, value);
    }
  }
}

// The root comes first because the run is built from its path, and the job from the run. The
// constructor fills the root before it loads the job from there.
struct ExampleTaxJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};
  MemoryWorkbooks books;

  ExampleTaxJob() {
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    fs::copy(example / "Job File1", root.path() / "Job File1");
    fs::copy(example / "base_files", root.path() / "base_files", fs::copy_options::recursive);
    // The tests read their CSV results from this folder.
    fs::create_directories(root.path() / "analysis_files" / "anals");
    load_job(job, "Job File1", kFirstLoad, false);
    job.options.PolicyParameters(12) = 20;  // no tax outputs beyond the standard 20
    job.options.AnalysisOptions(33) = 1;
    // The workbooks are keyed by their path without a file name, although the cells come from
    // analysis.csv. A test that changes a cell must use the same key.
    for (const char* workbook : {"tax_test1", "tax_test2"})
      load_sheet(books, root.path() / "analysis_files" / workbook,
                 example / "analysis_files" / workbook / "analysis.csv");
  }
};

TEST(TaxTestHarnessChain, TaxTest1OnTheExampleJobAndItsWorkbook) {
  ExampleTaxJob t;
  run_tax_test1(t.job, t.books.exchange());
  std::ifstream csv(t.root.path() / "analysis_files" / "anals" / "tax_test1.csv");
  int rows = 0;
  double previous_net = -1e300;
  for (std::string line; std::getline(csv, line); ++rows) {
    std::istringstream cells(line);
    std::string cell;
    std::getline(cells, cell, ',');
    const double net = std::strtod(cell.c_str(), nullptr);
    EXPECT_TRUE(std::isfinite(net)) << line;
    // The first row has none before it to compare with.
    if (rows >= 1) {
      EXPECT_GT(net, previous_net) << line;  // the amounts rise row by row
    }
    previous_net = net;
  }
  // A CSV file that was not written gives 0 rows and fails here.
  EXPECT_EQ(rows, 10);
}

TEST(TaxTestHarnessChain, TaxTest2OnTheExampleJobAndItsWorkbook) {
  ExampleTaxJob t;
  run_tax_test2(t.job, t.books.exchange());
  std::ifstream csv(t.root.path() / "analysis_files" / "anals" / "tax_test2.csv");
  int rows = 0;
  for (std::string line; std::getline(csv, line); ++rows) {
    std::istringstream cells(line);
    int columns = 0;
    for (std::string cell; std::getline(cells, cell, ','); ++columns)
      EXPECT_TRUE(std::isfinite(std::strtod(cell.c_str(), nullptr))) << line;
    EXPECT_EQ(columns, 4) << line;
  }
  EXPECT_EQ(rows, 6);
}

// A single adult of 25 earning 300 a week, with nothing else, at the amounts
// of the tax base year (the example's 2019/20 rules): income tax 20% of
// 300 - 12500 / 52 and national insurance 12% of 300 - 166, by hand
// 11.9231 + 16.08 = 28.0031.
TEST(TaxTestHarnessChain, TaxTest2OfAnEarnerAgainstItsHandValue) {
  ExampleTaxJob t;
  const fs::path book = t.root.path() / "analysis_files" / "tax_test2";
  // The constructor has already loaded the bundled cases; this replaces their count, and the loop
  // below overwrites the first case in row 7.
  t.books.set(book, 3, 3, 1);  // one case
  // Column 1 is the age, column 2 the number of adults and column 10 the weekly earnings.
  const double earner[15] = {25, 1, 0, 2, 0, 1, 1, 0, 0, 300, 0, 0, 0, 0, 0};
  for (int column = 1; column <= 15; ++column) t.books.set(book, 7, column, earner[column - 1]);
  run_tax_test2(t.job, t.books.exchange());
  std::ifstream csv(t.root.path() / "analysis_files" / "anals" / "tax_test2.csv");
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  std::istringstream cells(line);
  std::vector<double> values;
  for (std::string cell; std::getline(cells, cell, ',');)
    values.push_back(std::strtod(cell.c_str(), nullptr));
  ASSERT_EQ(values.size(), 4u) << line;
  const double hand = 0.20 * (300.0 - 12500.0 / 52.0) + 0.12 * (300.0 - 166.0);
  // The third CSV column is compared with the sum of income tax and national insurance.
  EXPECT_NEAR(values[2], hand, 0.01) << line;
}

}  // namespace
