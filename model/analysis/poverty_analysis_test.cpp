#include "analysis/poverty_analysis.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "population/population_test_job.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// Ten single adults aged 40 in 2015 to 2019 (store columns 1 to 5), of working
// age (pension age 65). Net income 100 r for row r, doubled in 2018. The
// analysed year is 2019 alone, its lines at 60 % of the median. With copies,
// the ten rows repeat in turn, so every rate is the same.
struct PovertyJob {
  PopulationTestJob t;
  explicit PovertyJob(int copies = 1) {
    const int rows = 10 * copies;
    PopulationStore& s = t.store();
    s.years_held = 5;
    s.reference_period = 1;
    t.job.settings.reference_year = 2015;
    t.set(&JobOptions::ModelOptions, 6, 20);
    t.set(&JobOptions::ModelOptions, 18, 1);
    t.set(&JobOptions::SimulationFrameOptions, 1, 1000);
    t.set(&JobOptions::SimulationFrameOptions, 3, 2015);
    t.set(&JobOptions::SimulationFrameOptions, 10, 1975);
    t.set(&JobOptions::SimulationFrameOptions, 12, 1);
    for (int e = 70; e <= 83; ++e) t.set(&JobOptions::PolicyParameters, e, 999);
    t.set(&JobOptions::PolicyParameters, 84, 65);
    t.set(&JobOptions::AnalysisOptions, 56, 1);
    t.set(&JobOptions::AnalysisOptions, 57, 2019);
    t.set(&JobOptions::AnalysisOptions, 58, 2019);
    t.set(&JobOptions::AnalysisOptions, 59, 60);
    allocate_population_characteristics(t.job, rows, 5);
    s.unit_count = rows;
    for (int r = 1; r <= rows; ++r) {
      s.bcohort(r) = 1;
      s.psnno(r) = r;
      for (int c = 1; c <= 5; ++c) {
        s.age(r, c) = 40;
        s.na(r, c) = 1;
        s.eqs(r, c) = 1;
        s.net(r, c) = (c == 4 ? 200.0 : 100.0) * (1 + (r - 1) % 10);
        s.taxagg(r, c) = 10;
        s.nic(r, c) = 2;
        s.benagg(r, c) = 5;
      }
    }
  }
};

// The rows are worked through in blocks and the parts of a year one by one:
// a population of many blocks, at 1 and 8 threads, has the rates and lines of
// its ten rows alone (a block left out would count its adults as pensioners
// or not at all).
TEST(PovertyAnalysis, ManyBlocksOfRowsGiveTheRatesOfTheTenRows) {
  PovertyJob ten;
  const PovertyTables expected = compute_poverty(ten.t.job);
  PovertyJob many(173);
  const int threads = omp_get_max_threads();
  for (int n : {1, 8}) {
    omp_set_num_threads(n);
    const PovertyTables t = compute_poverty(many.t.job);
    for (const auto& [name, got, want] :
         {std::tuple{"absolute", &t.absolute, &expected.absolute},
          {"relative", &t.relative, &expected.relative},
          {"lines", &t.lines, &expected.lines}}) {
      ASSERT_EQ(got->size(), want->size()) << name;
      for (Array2<double>::Index k = 0; k < got->size(); ++k) {
        if (std::isnan(want->data()[k]))
          EXPECT_TRUE(std::isnan(got->data()[k])) << name << " element " << k << ", " << n;
        else
          EXPECT_NEAR(got->data()[k], want->data()[k], 1e-9) << name << " element " << k << ", " << n;
      }
    }
    EXPECT_NEAR(t.budget(1, 7), 173 * expected.budget(1, 7), 1e-9 * std::abs(t.budget(1, 7)));
  }
  omp_set_num_threads(threads);
}

TEST(PovertyAnalysis, LinesRatesPersistenceAndBudgetByHand) {
  PovertyJob f;
  const PovertyTables t = compute_poverty(f.t.job);
  // Lines: the fifth of ten equal weights reaches half the total, so the
  // median is the fifth value: 500 (1000 in 2018), the line 60 % of it.
  // Total spending is 0 throughout, so its lines are 0 and nobody is poor.
  ASSERT_EQ(t.lines.extent(1), 5);
  const double net_lines[] = {300, 300, 300, 600, 300};
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(t.lines(row, 1), 2014 + row);
    for (int m : {1, 2, 4, 5}) EXPECT_DOUBLE_EQ(t.lines(row, 1 + m), net_lines[row - 1]) << m;
    for (int m : {3, 6}) EXPECT_EQ(t.lines(row, 1 + m), 0.0);
  }
  // 2019: rows 1 and 2 (100, 200) lie below 300; row 3 (300) does not.
  ASSERT_EQ(t.absolute.extent(1), 1);
  for (const Array2<double>* rates : {&t.absolute, &t.relative}) {
    EXPECT_EQ((*rates)(1, 1), 2019);
    EXPECT_DOUBLE_EQ((*rates)(1, 2), 0.2);  // persons
    // Groups without members have no rate, not a rate of 0: children under
    // 5, children, pensioners.
    EXPECT_TRUE(std::isnan((*rates)(1, 3)));  // children under 5: none
    EXPECT_DOUBLE_EQ((*rates)(1, 6), 0.2);  // working-age adults
    EXPECT_DOUBLE_EQ((*rates)(1, 7), 0.2);  // without children
    EXPECT_TRUE(std::isnan((*rates)(1, 4)));  // children: none
    EXPECT_TRUE(std::isnan((*rates)(1, 9)));  // pensioners: none
    EXPECT_TRUE(std::isnan((*rates)(1, 1 + 20 + 3)));  // and under every measure
    EXPECT_EQ((*rates)(1, 1 + 20 + 1), 0.0);  // total spending
  }
  // Persistence: row 1 is poor in every earlier year under both lines; row 2
  // earns 400 in 2018, above the absolute line (300) but below that year's
  // own line (600).
  EXPECT_DOUBLE_EQ(t.absolute(1, 62), 0.1);
  EXPECT_DOUBLE_EQ(t.relative(1, 62), 0.2);
  EXPECT_TRUE(std::isnan(t.relative(1, 63)));  // pensioners: none
  // Budget: 10 rows x weekly 10, 2 and 5, times 52 x 1000 / 10^6.
  EXPECT_DOUBLE_EQ(t.budget(1, 2), 5.2);
  EXPECT_DOUBLE_EQ(t.budget(1, 3), 1.04);
  EXPECT_EQ(t.budget(1, 4), 0.0);
  EXPECT_DOUBLE_EQ(t.budget(1, 5), 2.6);
  EXPECT_EQ(t.budget(1, 6), 0.0);
  EXPECT_DOUBLE_EQ(t.budget(1, 7), 5.2 + 1.04 - 2.6);
}

TEST(PovertyAnalysis, CsvFilesAndTheUnfilledTemplate) {
  TempRoot root;
  PovertyJob f;
  root.write_file("analysis_files/poverty analysis.xls/poverty lines.csv", "lines\n");
  fs::create_directories(root.path() / "j" / "anals");
  f.t.job.run.root_directory = root.path();
  f.t.job.run.job_directory = root.path() / "j";
  f.t.set(&JobOptions::AnalysisOptions, 33, 1);
  POVERTY_STATS(f.t.job);
  EXPECT_EQ(root.read_file("j/anals/poverty3.csv"), "2019,5.2,1.04,0,2.6,0,3.64\n");
  EXPECT_EQ(root.read_file("j/anals/poverty4.csv"),
            "2015,300,300,0,300,300,0\n2016,300,300,0,300,300,0\n2017,300,300,0,300,300,0\n"
            "2018,600,600,0,600,600,0\n2019,300,300,0,300,300,0\n");
  const std::string absolute = root.read_file("j/anals/poverty1.csv");
  // Five significant digits with trailing zeros dropped: 0.2 keeps two.
  EXPECT_EQ(absolute.substr(0, 31), "2019,0.20,NaN,NaN,NaN,0.20,0.20");
  EXPECT_EQ(std::count(absolute.begin(), absolute.end(), ','), 84);
  EXPECT_EQ(root.read_file("j/poverty analysis.xls/poverty lines.csv"), "lines\n");
}

TEST(PovertyAnalysis, AnalysedYearBeforeTheFirstHeldStops) {
  PovertyJob f;
  f.t.set(&JobOptions::AnalysisOptions, 57, 2014);
  const auto lines = fatal_lines([&] { compute_poverty(f.t.job); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "the poverty analysis asks for the year 2014 (AnalysisOptions elements 57 "
                      "and 58), which the population does not hold");
  EXPECT_EQ(lines[1], "the years held are 2015 to 2019");
}

TEST(PovertyAnalysis, AfterHousingCostsScale) {
  const struct {
    double na, nk, children_explicit, group_count, group_age_offset;
    double scale;
  } cases[] = {
      {1, 0, 0, 0, 0, 1.0},
      {2, 0, 0, 0, 0, 1.0 / 0.58},
      {1, 1, 1, 1, 30, (0.58 + 0.2) / 0.58},   // child aged 10
      {1, 1, 1, 1, 25, (0.58 + 0.42) / 0.58},  // child aged 15
      {1, 1, 0, 0, 0, (0.58 + 0.2488888888888889) / 0.58},
      {1, 0.5, 0, 0, 0, (0.58 + 0.2488888888888889 * 0.5) / 0.58},
  };
  for (const auto& c : cases) {
    PopulationTestJob t;
    t.set(&JobOptions::ModelOptions, 19, c.children_explicit);
    t.set(&JobOptions::DemographicOptions, 7, c.group_count);
    t.set(&JobOptions::DemographicOptions, 9, c.group_age_offset);
    allocate_population_characteristics(t.job, 1, t.store().years_held);
    PopulationStore& s = t.store();
    s.age(1, 1) = 40;
    s.na(1, 1) = c.na;
    s.nk(1, 1) = c.nk;
    if (s.nk_all.present()) s.nk_all(1, 1, 1) = c.nk;
    EXPECT_DOUBLE_EQ(ahc_equivalence_scale(t.job, 1, 1), c.scale) << c.na << " " << c.nk;
  }
}

TEST(PovertyAnalysis, IndexedStudentSearchMatchesTheScanAtOneAndEightThreads) {
  PopulationTestJob t;
  t.set(&JobOptions::ModelOptions, 6, 20);
  t.set(&JobOptions::ModelOptions, 60, 1);
  t.set(&JobOptions::EducationOptions, 6, 1);
  allocate_population_characteristics(t.job, 60, t.store().years_held);
  PopulationStore& s = t.store();
  s.unit_count = 60;
  ASSERT_TRUE(s.student.present());
  for (int r = 1; r <= 60; ++r) {
    s.psnno(r) = 100 + r;
    s.age(r, 2) = r % 3 == 0 ? 20 : 19 + r % 5;
    s.donor(r) = r % 3 == 0 ? 100 + (r * 7) % 60 : -1;
    s.student(r, 2) = r % 2 == 0 ? 1 : 0;
  }
  std::vector<std::int32_t> scanned(61, 0);
  for (int r = 1; r <= 60; ++r) test_student_donated_entrant(t.job, 2, r, s.student(r, 2), scanned[r]);
  int matches = 0;
  for (int r = 1; r <= 60; ++r) matches += scanned[static_cast<std::size_t>(r)];
  EXPECT_GT(matches, 0);
  const int threads = omp_get_max_threads();
  for (int n : {1, 8}) {
    omp_set_num_threads(n);
    EXPECT_EQ(dependent_student_flags(t.job, 2), scanned) << n << " threads";
  }
  omp_set_num_threads(threads);
}

}  // namespace
