#include "analysis/income_moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "population/population_test_job.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// 22 rows aged 40 in the reference year 2015 (store column 2 of 3): 11 singles and
// 11 adults of couples, net income e^1 .. e^11 in each kind, labour income
// positive for 10 singles only, human capital e^3 throughout.
struct MomentsJob {
  PopulationTestJob t;
  explicit MomentsJob(bool education = false) {
    PopulationStore& s = t.store();
    t.set(&JobOptions::ModelOptions, 62, education ? 1 : 0);
    s.years_held = 3;
    s.reference_period = 2;
    allocate_population_characteristics(t.job, 22, 3);
    s.unit_count = 22;
    t.set(&JobOptions::SimulationFrameOptions, 3, 2015);
    t.set(&JobOptions::AnalysisOptions, 27, 39);
    t.set(&JobOptions::AnalysisOptions, 28, 40);
    t.set(&JobOptions::AnalysisOptions, 29, 2015);
    t.set(&JobOptions::AnalysisOptions, 30, 2017);  // 2017 is not held
    for (int row = 1; row <= 22; ++row) {
      const int k = (row - 1) % 11 + 1;
      s.age(row, 2) = 40;
      s.na(row, 2) = row <= 11 ? 1 : 2;
      s.net(row, 2) = std::exp(k);
      s.labinc(row, 2) = row <= 10 ? 5.0 : 0.0;
      s.humcap(row, 2) = std::exp(3.0);
    }
  }
};

TEST(IncomeMoments, MeansAndVariancesOfLogsAgainstAHandComputation) {
  MomentsJob f;
  const IncomeMoments m = compute_income_moments(f.t.job, 1);
  ASSERT_EQ(m.blocks.size(), 12u);
  ASSERT_EQ(m.blocks[0].extent(1), 2);  // ages 39, 40
  ASSERT_EQ(m.blocks[0].extent(2), 3);  // years 2015 to 2017
  // ln e^k for k = 1..11: mean 6, variance (2 x (25 + 16 + 9 + 4 + 1)) / 11 = 10.
  for (int kind : {0, 6}) {
    EXPECT_NEAR(m.blocks[kind + 0](2, 1), 6.0, 1e-12);
    EXPECT_NEAR(m.blocks[kind + 3](2, 1), 10.0, 1e-12);
    EXPECT_NEAR(m.blocks[kind + 2](2, 1), 3.0, 1e-12);
    EXPECT_NEAR(m.blocks[kind + 5](2, 1), 0.0, 1e-12);
    // Age 39 has no rows; 2016 (store column 3) holds nobody here and 2017 is
    // not held.
    EXPECT_EQ(m.blocks[kind](1, 1), 0.0);
    EXPECT_EQ(m.blocks[kind](2, 2), 0.0);
    EXPECT_EQ(m.blocks[kind](2, 3), 0.0);
  }
  // Ten positive labour incomes are below the minimum of 11.
  EXPECT_EQ(m.blocks[1](2, 1), 0.0);
  EXPECT_EQ(m.blocks[4](2, 1), 0.0);
}

TEST(IncomeMoments, GroupsByEducationAndSelfEmployment) {
  const struct {
    double education, self_employment;
    std::vector<std::string> names;
  } cases[] = {
      {0, 0, {"income_moments - all.xls"}},
      {0, 1, {"income_moments - all.xls", "income_moments - semp.xls"}},
      {1, 0, {"income_moments - all.xls", "income_moments - grad.xls", "income_moments - ngrad.xls"}},
  };
  for (const auto& c : cases) {
    PopulationTestJob t;
    t.set(&JobOptions::ModelOptions, 62, c.education);
    t.set(&JobOptions::SelfEmploymentOptions, 1, c.self_employment);
    std::vector<std::string> names;
    for (const auto& g : income_moment_groups(t.job)) names.push_back(g.workbook_name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(IncomeMoments, GraduatesNotToldApartLeaveTheGraduateGroupEmpty) {
  MomentsJob f(true);
  ASSERT_TRUE(f.t.job.population.education.present());
  f.t.set(&JobOptions::EducationOptions, 1, 2);  // level 2 is a graduate
  f.t.job.population.education.fill(2.0);
  f.t.job.population.educndage.fill(999.0);
  for (double apart : {1.0, 0.4}) {
    f.t.set(&JobOptions::EducationOptions, 2, apart);
    const IncomeMoments grad = compute_income_moments(f.t.job, 2);
    const IncomeMoments ngrad = compute_income_moments(f.t.job, 3);
    EXPECT_NEAR(grad.blocks[0](2, 1), apart > 0.5 ? 6.0 : 0.0, 1e-12);
    EXPECT_NEAR(ngrad.blocks[0](2, 1), apart > 0.5 ? 0.0 : 6.0, 1e-12);
  }
}

TEST(IncomeMoments, CsvFormWritesTheBoundsAndTwelveBlocks) {
  TempRoot root;
  MomentsJob f;
  root.write_file("analysis_files/income_moments.xls/singles - net inc (gm).csv", "");
  fs::create_directories(root.path() / "j" / "anals");
  f.t.job.run.root_directory = root.path();
  f.t.job.run.job_directory = root.path() / "j";
  f.t.set(&JobOptions::AnalysisOptions, 33, 1);
  analyse_income_moments(f.t.job);
  EXPECT_EQ(root.read_file("j/anals/income_moments - all1.csv"), "39,40,2015,2017\n");
  std::istringstream lines(root.read_file("j/anals/income_moments - all.csv"));
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 24u);
  // Block 1 and block 4 at age 40: 2016 has no adult of that age and 2017
  // is not held, so those cells have no value ("NaN"), not a mean log of 0.
  EXPECT_EQ(all[1], "6,NaN,NaN");
  EXPECT_EQ(all[7], "10,NaN,NaN");
  EXPECT_EQ(all[0], "NaN,NaN,NaN");  // age 39: no adult at all
  EXPECT_TRUE(fs::is_directory(root.path() / "j" / "income_moments - all.xls"));
}

// The workbook form: a statistic of fewer than 11 adults is an empty cell, so
// a thin cell never reads as a value; the cells with 11 adults hold theirs.
TEST(IncomeMoments, ThinCellsAreEmptyInTheWorkbook) {
  TempRoot root;
  MomentsJob f;
  for (const char* kind : {"singles", "couples"})
    for (const char* stat : {"gm", "var"})
      for (const char* what : {"net inc", "lab inc", "hum cap"})
        root.write_file(std::string("analysis_files/income_moments.xls/") + kind + " - " + what +
                            " (" + stat + ").csv",
                        "title\nage\n39\n40\n");
  f.t.job.run.root_directory = root.path();
  f.t.job.run.job_directory = root.path() / "j";
  fs::create_directories(root.path() / "j");
  f.t.job.settings.CommsFlags[0] = 1;  // the workbook form
  analyse_income_moments(f.t.job);
  auto sheet_line = [&](const std::string& sheet, int line_number) {
    std::istringstream lines(root.read_file("j/income_moments - all.xls/" + sheet + ".csv"));
    std::string line;
    for (int k = 1; k <= line_number; ++k) std::getline(lines, line);
    return line;
  };
  struct Case {
    const char* sheet;
    const char* age40;  // sheet line 4: age 40, then 2015, 2016, 2017
  } cases[] = {
      {"singles - net inc (gm)", "40,6,,"},   // 11 singles
      {"singles - lab inc (gm)", "40,,,"},    // 10 positive labour incomes: too few
      {"singles - lab inc (var)", "40,,,"},
      {"couples - net inc (var)", "40,10,,"},
      {"couples - hum cap (gm)", "40,3,,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet_line(c.sheet, 4), c.age40) << c.sheet;
    EXPECT_EQ(sheet_line(c.sheet, 3), "39,,,") << c.sheet;
  }
}

}  // namespace
