/*
 * Checks the choice of output form, then both forms of delivery against a small template in a
 * temporary root. OutputRoot lays out the template and job folders, table() makes numbered tables,
 * and the results are compared as exact file text. Failures are read through fatal_lines, which
 * gives the lines of the stop.
 */
#include "analysis/analysis_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "population/population_test_job.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

TEST(AnalysisOutputRule, FormByCsvSwitchAndWorkbookExchange) {
  // The two rules part only in the case 0, 0: the general rule needs the workbook exchange to be
  // allowed, the calibration rule does not look at it. The values 0.4 and 0.5 sit on either side
  // of the switch's limit.
  const struct {
    double csv_switch;
    int comms;
    AnalysisOutputForm rule, calibration;
  } cases[] = {
      {0, 1, AnalysisOutputForm::kWorkbook, AnalysisOutputForm::kWorkbook},
      {0.4, 1, AnalysisOutputForm::kWorkbook, AnalysisOutputForm::kWorkbook},
      {0, 0, AnalysisOutputForm::kCsv, AnalysisOutputForm::kWorkbook},
      {0.5, 1, AnalysisOutputForm::kCsv, AnalysisOutputForm::kCsv},
      {1, 0, AnalysisOutputForm::kCsv, AnalysisOutputForm::kCsv},
  };
  for (const auto& c : cases) {
    PopulationTestJob t;
    t.set(&JobOptions::AnalysisOptions, 33, c.csv_switch);
    t.job.settings.CommsFlags[0] = c.comms;
    EXPECT_EQ(analysis_output_form(t.job), c.rule) << c.csv_switch << " " << c.comms;
    EXPECT_EQ(calibration_output_form(t.job), c.calibration) << c.csv_switch << " " << c.comms;
  }
}

struct OutputRoot {
  TempRoot root;
  PopulationTestJob t;
  OutputRoot() {
    root.write_file("analysis_files/book.xls/first.csv", "title\n,,\n");
    root.write_file("analysis_files/book.xls/second.csv", "");
    // The writers do not create anals, so the fixture has to; a later test removes it to provoke
    // the failure.
    fs::create_directories(root.path() / "simulations" / "j" / "anals");
    t.job.run.root_directory = root.path();
    t.job.run.job_directory = root.path() / "simulations" / "j";
  }
};

// Numbers run down the columns: table(2, 2, 1.5) has 1.5 and 2.5 in column 1, 3.5 and 4.5 in
// column 2. A swap of rows and columns therefore changes the text.
Array2<double> table(int rows, int columns, double first) {
  Array2<double> a(rows, columns);
  double v = first;
  for (int c = 1; c <= columns; ++c)
    for (int r = 1; r <= rows; ++r) a(r, c) = v++;
  return a;
}

TEST(AnalysisOutputRule, WorkbookFormFillsEveryRangeOfOneCopy) {
  OutputRoot o;
  // The first range starts at row 2, column 2, so the title row stays and a third row is added.
  // The second puts one value at column 3 of an empty sheet, which yields two blank cells before
  // it.
  write_analysis_workbook(o.t.job, "book.xls", "out.xls",
                          {{"first", 2, 2, table(2, 2, 1.5)}, {"second", 1, 3, table(1, 1, -7)}});
  EXPECT_EQ(o.root.read_file("simulations/j/out.xls/first.csv"), "title\n,1.5,3.5\n,2.5,4.5\n");
  EXPECT_EQ(o.root.read_file("simulations/j/out.xls/second.csv"), ",,-7\n");
  EXPECT_EQ(o.root.read_file("analysis_files/book.xls/first.csv"), "title\n,,\n");
}

TEST(AnalysisOutputRule, CsvFormCopiesTheTemplateAndWritesTheTablesUnderAnals) {
  OutputRoot o;
  // An earlier output of the same name must give way to the fresh template copy.
  o.root.write_file("simulations/j/out.xls/first.csv", "earlier\n");
  // Format code 1 writes whole numbers: 1000.5, 1001.5 and 1002.5 become 1001, 1002 and 1003, so
  // halves go up. Rounding to even would give 1000, 1002 and 1002.
  write_analysis_csv_tables(o.t.job, "book.xls", "out.xls",
                            {{"one.csv", table(2, 2, 1.25), 2, std::nullopt},
                             {"two.csv", table(1, 3, 1000.5), 1, std::nullopt}});
  EXPECT_EQ(o.root.read_file("simulations/j/out.xls/first.csv"), "title\n,,\n");
  EXPECT_EQ(o.root.read_file("simulations/j/anals/one.csv"), "1.25,3.25\n2.25,4.25\n");
  EXPECT_EQ(o.root.read_file("simulations/j/anals/two.csv"), "1001,1002,1003\n");
}

TEST(AnalysisOutputRule, MissingTemplateOrAnalsStops) {
  OutputRoot o;
  EXPECT_EQ(fatal_lines([&] {
              // The table list is empty, so the stop can only come from copying the template.
              write_analysis_csv_tables(o.t.job, "none.xls", "out.xls", {});
            }),
            std::vector<std::string>{"cannot find file requested for transfer"});
  // The template exists this time, so the copy succeeds and the stop comes from the first table.
  fs::remove_all(o.root.path() / "simulations" / "j" / "anals");
  const auto lines = fatal_lines([&] {
    write_analysis_csv_tables(o.t.job, "book.xls", "out.xls",
                              {{"one.csv", table(1, 1, 1), 1, std::nullopt}});
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "error writing CSV file");
  // The workbook form does not pass a missing template silently either.
  const auto missing = fatal_lines([&] {
    write_analysis_workbook(o.t.job, "none.xls", "out.xls", {{"first", 1, 1, table(1, 1, 1)}});
  });
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing[0], "workbook \"none.xls\" not found");
}

}  // namespace
