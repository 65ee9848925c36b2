#include "analysis/calibration_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "population/population_test_job.h"
#include "testing/thread_count.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// A life course of ages 20 to 60 (41 age rows), one birth cohort born in
// 1975, three years held with 2015 in column 2, and `rows` rows (absent until
// placed).
struct CalibrationJob {
  PopulationTestJob t;
  // With `tax_favoured_savings`, the store holds the tax-favoured savings
  // and the analysis counts their holders.
  explicit CalibrationJob(int rows, bool tax_favoured_savings = false) {
    PopulationStore& s = t.store();
    if (tax_favoured_savings) {
      t.set(&JobOptions::ModelOptions, 47, 1);
      t.set(&JobOptions::ModelOptions, 54, 1);
      t.set(&JobOptions::SimulationFrameOptions, 4, 2);
    }
    s.years_held = 3;
    s.reference_period = 2;
    t.job.settings.age_count = 41;
    t.set(&JobOptions::ModelOptions, 6, 20);
    t.set(&JobOptions::ModelOptions, 7, 60);
    t.set(&JobOptions::ModelOptions, 5, 60);
    t.set(&JobOptions::ModelOptions, 18, 1);
    t.set(&JobOptions::SimulationFrameOptions, 3, 2015);
    t.set(&JobOptions::SimulationFrameOptions, 10, 1975);
    t.set(&JobOptions::SimulationFrameOptions, 12, 1);
    t.set(&JobOptions::EmploymentOptions, 6, 1);
    allocate_population_characteristics(t.job, rows, 3);
    s.unit_count = rows;
    for (int i = 1; i <= rows; ++i) s.bcohort(i) = 1;
  }
  // A single adult present in the reference year at `age`.
  void single(int row, double age, double net, double labinc = 0.0) {
    PopulationStore& s = t.store();
    s.age(row, 2) = age;
    s.na(row, 2) = 1;
    s.net(row, 2) = net;
    s.labinc(row, 2) = labinc;
    s.cons(row, 2) = 1;
  }
  double at(const CalibrationResult& r, int age, int column) const { return r.table(age - 19, column); }
};

TEST(CalibrationAnalysis, LogStatisticsNeedElevenRows) {
  for (int n : {10, 11}) {
    CalibrationJob f(n);
    for (int i = 1; i <= n; ++i) f.single(i, 30, std::exp(static_cast<double>(i)));
    const CalibrationResult r = compute_calibration(f.t.job, std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(f.at(r, 30, 83), n);  // W: every single counts 1
    EXPECT_DOUBLE_EQ(f.at(r, 30, 6), 1.0);
    if (n == 10) {
      EXPECT_EQ(f.at(r, 30, 9), 0.0);
      EXPECT_EQ(f.at(r, 30, 10), 0.0);
    } else {
      // ln e^i, i = 1..11: mean 6, variance 110 / 11 = 10.
      EXPECT_NEAR(f.at(r, 30, 9), 6.0, 1e-12);
      EXPECT_NEAR(f.at(r, 30, 10), 10.0, 1e-12);
      EXPECT_NEAR(f.at(r, 30, 11), 6.0, 1e-12);  // singles
      EXPECT_EQ(f.at(r, 30, 13), 0.0);           // no couples
    }
    EXPECT_EQ(f.at(r, 31, 83), 0.0);  // nobody observed at 31
  }
}

TEST(CalibrationAnalysis, WagePercentilesNeed501Wages) {
  for (int n : {500, 501}) {
    CalibrationJob f(n);
    f.t.set(&JobOptions::AnalysisOptions, 43, 100.5);
    // Wage k (labour income k, no leisure, one hour), spread over the ages.
    for (int k = 1; k <= n; ++k) f.single(k, 20 + k % 41, 1.0, k);
    const CalibrationResult r = compute_calibration(f.t.job, std::nullopt, std::nullopt);
    auto summary = [&](int row) { return r.table(row, 8); };
    EXPECT_NE(summary(8), 0.0);  // mean of the log wage
    EXPECT_NE(summary(9), 0.0);
    if (n == 500) {
      for (int row = 10; row <= 18; ++row) EXPECT_EQ(summary(row), 0.0) << row;
      EXPECT_EQ(summary(30), 0.0);
      continue;
    }
    // Equal weights: the share after element m is m / 501; the 1 % cut is
    // crossed by element 6 and records the wage before it, 5.
    EXPECT_NEAR(summary(10), 5.0, 1e-9);
    EXPECT_NEAR(summary(14), 250.0, 1e-9);  // median: crossed by 251
    EXPECT_NEAR(summary(18), 495.0, 1e-9);  // 99 %: crossed by 496
    // The first wage above 100.5 is 101; its share includes its own weight.
    EXPECT_NEAR(summary(30), 101.0 / 501.0, 1e-12);
    // The second threshold (0) is passed by every wage but recorded only at
    // the element after the first threshold's.
    EXPECT_NEAR(summary(31), 102.0 / 501.0, 1e-12);
    EXPECT_EQ(summary(19), 0.0);  // no couples
  }
}

// A job without a weekly time budget (EmploymentOptions element 6 = 0), or
// rows with no time at work, give no wage rate: the wage statistics stay
// empty instead of infinite or NaN.
TEST(CalibrationAnalysis, NoWageRateWithoutHoursWorked) {
  const struct {
    double hours_per_week, leisure;
  } cases[] = {{0.0, 0.0}, {1.0, 1.0}};
  for (const auto& c : cases) {
    CalibrationJob f(30);
    f.t.set(&JobOptions::EmploymentOptions, 6, c.hours_per_week);
    for (int k = 1; k <= 30; ++k) {
      f.single(k, 40, 1.0, 100.0 + k);
      f.t.store().leis(k, 2) = c.leisure;
    }
    const CalibrationResult r = compute_calibration(f.t.job, std::nullopt, std::nullopt);
    for (int row = 8; row <= 21; ++row) {
      EXPECT_TRUE(std::isfinite(r.table(row, 8))) << row;
      EXPECT_EQ(r.table(row, 8), 0.0) << row << " " << c.hours_per_week;
    }
  }
}

TEST(CalibrationAnalysis, WealthBandsNeedTwentyRows) {
  for (int n : {19, 20}) {
    CalibrationJob f(n);
    for (int i = 1; i <= n; ++i) {
      f.single(i, 45, 1.0);
      f.t.store().w(i, 2) = 1000;
    }
    const CalibrationResult r = compute_calibration(f.t.job, std::nullopt, std::nullopt);
    EXPECT_EQ(r.wealth_by_band(2, 4), n == 20 ? 1000.0 : 0.0);
    EXPECT_EQ(r.wealth_by_band(1, 4), 0.0);  // absent in the first year
  }
}

TEST(CalibrationAnalysis, HoldersOfTaxFavouredSavingsByAgeInTheReferenceYearAndTheNext) {
  // Rows at age 30 in the reference year and 31 in the next: their savings
  // in each year, the adults of their unit (a couple's adult weighs one half)
  // and the weighted share of holders expected at age 30 (column 81) and at
  // age 31 (column 82).
  const struct {
    std::vector<double> savings_now, savings_next, adults;
    double share_now, share_next;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, 0.0, 0.0},
      {{5, 0, 0, 0}, {5, 5, 0, 0}, {1, 1, 1, 1}, 0.25, 0.5},
      {{5, 0, 0}, {0, 0, 0.005}, {2, 1, 1}, 0.2, 0.0},
      {{1, 1, 1}, {1, 1, 1}, {2, 2, 1}, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.adults.size());
    CalibrationJob f(n, true);
    PopulationStore& s = f.t.store();
    ASSERT_TRUE(s.isa.present());
    for (int i = 1; i <= n; ++i) {
      f.single(i, 30, 1.0);
      s.age(i, 3) = 31;
      for (int t = 2; t <= 3; ++t) s.na(i, t) = c.adults[static_cast<std::size_t>(i - 1)];
      s.isa(i, 2) = c.savings_now[static_cast<std::size_t>(i - 1)];
      s.isa(i, 3) = c.savings_next[static_cast<std::size_t>(i - 1)];
    }
    CalibrationResult at[2];
    for (int run = 0; run < 2; ++run) {
      ScopedThreadCount threads(run == 0 ? 1 : 8);
      at[run] = compute_calibration(f.t.job, std::nullopt, std::nullopt);
    }
    EXPECT_DOUBLE_EQ(f.at(at[0], 30, 81), c.share_now);
    EXPECT_DOUBLE_EQ(f.at(at[0], 31, 82), c.share_next);
    EXPECT_EQ(f.at(at[0], 31, 81), 0.0);  // nobody is 31 in the reference year
    EXPECT_EQ(at[1].table.storage(), at[0].table.storage());
  }
}

TEST(CalibrationAnalysis, OutputNames) {
  EXPECT_EQ(calibration_workbook_name("base", 2015, std::nullopt), "base 2015cs.xls");
  EXPECT_EQ(calibration_workbook_name("base", std::nullopt, 1960), "base 1960by.xls");
  EXPECT_EQ(calibration_workbook_name("base", std::nullopt, std::nullopt), "base_cal.xls");
  EXPECT_EQ(calibration_workbook_name("base", 15, std::nullopt), "base   15cs.xls");
}

struct CalibrationRoot {
  TempRoot root;
  CalibrationJob f{12};
  CalibrationRoot() {
    root.write_file("analysis_files/calibn.xls/sim_output.csv", "title\n");
    root.write_file("analysis_files/calibn.xls/model_params.csv", "");
    root.write_file("analysis_files/calibn.xls/wealth.csv", "");
    fs::create_directories(root.path() / "j" / "anals");
    f.t.job.run.root_directory = root.path();
    f.t.job.run.job_directory = root.path() / "j";
    f.t.job.settings.job_name = "base";
    f.t.job.options.JobParameterTable.resize(210, 47);
    for (int i = 1; i <= 12; ++i) f.single(i, 30, std::exp(static_cast<double>(i)));
  }
};

TEST(CalibrationAnalysis, CsvFormWritesAgeCountLinesOf83Values) {
  CalibrationRoot c;
  c.f.t.set(&JobOptions::AnalysisOptions, 33, 1);
  analyse_calibration(c.f.t.job, 2015, std::nullopt);
  std::istringstream in(c.root.read_file("j/anals/base 2015cs.csv"));
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 82) << "line " << lines + 1;
  EXPECT_EQ(lines, 41);
  EXPECT_EQ(c.root.read_file("j/base 2015cs.xls/sim_output.csv"), "title\n");
}

TEST(CalibrationAnalysis, WorkbookFormFillsTheThreeRanges) {
  CalibrationRoot c;
  c.f.t.job.settings.CommsFlags[0] = 0;  // the calibration output does not look at it
  c.f.t.job.options.JobParameterTable(1, 1) = 3.5;
  analyse_calibration(c.f.t.job, std::nullopt, std::nullopt);
  std::istringstream in(c.root.read_file("j/base_cal.xls/sim_output.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 43u);  // title, a blank row, 41 age rows from row 3
  // Age 30 is age row 11, sheet row 13: column A as the template left it,
  // then the 83 statistics, W = 12 last.
  std::vector<std::string> cells;
  std::stringstream row(lines[12]);
  for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
  ASSERT_EQ(cells.size(), 84u);
  EXPECT_EQ(cells[0], "");
  EXPECT_EQ(cells[6], "1");  // share of singles
  EXPECT_EQ(cells[83], "12");
  EXPECT_EQ(c.root.read_file("j/base_cal.xls/model_params.csv").substr(0, 10), "\n,,,,,,3.5");
}

TEST(CalibrationAnalysis, RefusesALifeCourseShorterThanTheSummaryColumn) {
  CalibrationJob f(1);
  f.t.job.settings.age_count = 38;
  const auto lines = fatal_lines([&] { analyse_calibration(f.t.job, std::nullopt, std::nullopt); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the calibration analysis needs a life course of at least 39 ages for its "
                      "summary column");
}

}  // namespace
