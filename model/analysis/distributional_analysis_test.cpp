#include "analysis/distributional_analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "population/population_test_job.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

TEST(WeightedDeciles, TwentyRowsOfWeightOneAndEqualKeys) {
  // Keys in descending order, rows 10 and 11 equal: rank order is row 20,
  // 19, ..., 12, then 10 before 11 (row order), then 9, ..., 1.
  Vec1<double> keys(20), weights(20);
  for (int r = 1; r <= 20; ++r) {
    keys(r) = 21 - r;
    weights(r) = 1;
  }
  keys(11) = keys(10);
  std::vector<bool> counted(21, true);
  const std::vector<std::int32_t> d = weighted_deciles(keys, counted, weights);
  // Decile 1 takes the first three rows in rank order, deciles 2 to 9 two
  // each, decile 10 the last.
  EXPECT_EQ(d[20], 1);
  EXPECT_EQ(d[19], 1);
  EXPECT_EQ(d[18], 1);
  EXPECT_EQ(d[17], 2);
  EXPECT_EQ(d[16], 2);
  // Rows 10 and 11 are 10th and 11th in rank order (the equal keys in row
  // order): both in decile 5; row 9 follows in decile 6.
  EXPECT_EQ(d[10], 5);
  EXPECT_EQ(d[11], 5);
  EXPECT_EQ(d[9], 6);
  EXPECT_EQ(d[2], 9);
  EXPECT_EQ(d[1], 10);
}

TEST(WeightedDeciles, FewerThanTwentyCountedRowsAreAllInTheFirst) {
  Vec1<double> keys(21), weights(21);
  std::vector<bool> counted(22, true);
  for (int r = 1; r <= 21; ++r) {
    keys(r) = r;
    weights(r) = 1;
  }
  counted[5] = counted[7] = false;  // 19 counted
  const std::vector<std::int32_t> d = weighted_deciles(keys, counted, weights);
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(d[static_cast<std::size_t>(r)], r == 5 || r == 7 ? -1 : 1);
}

}  // namespace

namespace {

// Twenty single adults aged 30 without children in five years (the reference
// year in column 3), working full time, equivalised net income 10 r.
struct DistributionJob {
  PopulationTestJob t;
  DistributionJob() {
    PopulationStore& s = t.store();
    s.years_held = 5;
    s.reference_period = 3;
    t.set(&JobOptions::ModelOptions, 18, 1);
    t.set(&JobOptions::EmploymentOptions, 2, 1);  // part time modelled: levels 0-2
    allocate_population_characteristics(t.job, 20, 5);
    s.unit_count = 20;
    for (int r = 1; r <= 20; ++r)
      for (int c = 1; c <= 5; ++c) {
        s.age(r, c) = 30;
        s.na(r, c) = 1;
        s.eqs(r, c) = 1;
        s.net(r, c) = 10.0 * r;
        s.cons(r, c) = r;
        s.emp1(r, c) = 2;
      }
  }
};

TEST(DistributionalAnalysis, DecilesGroupsSeriesAndEmploymentOfTwentyRows) {
  DistributionJob f;
  const DistributionTables t = compute_distribution(f.t.job);
  const double per_decile[] = {3, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  for (int k = 1; k <= 3; ++k)
    for (int d = 1; d <= 10; ++d) {
      EXPECT_EQ(t.decile_groups(1, d, k), per_decile[d - 1]) << d;   // single, no children, < 64.5
      EXPECT_EQ(t.decile_groups(7, d, k), per_decile[d - 1]) << d;   // no children
      EXPECT_EQ(t.decile_groups(12, d, k), per_decile[d - 1]) << d;  // aged 22-30
      EXPECT_EQ(t.decile_groups(26, d, k), per_decile[d - 1]) << d;  // 22-30, never had children
      EXPECT_EQ(t.decile_groups(39, d, k), per_decile[d - 1]) << d;  // full time
      EXPECT_EQ(t.decile_groups(37, d, k), 0.0);
    }
  // Mean log income: the mean of ln 10 r over the twenty rows, every year.
  double mean = 0.0;
  for (int r = 1; r <= 20; ++r) mean += std::log(10.0 * r) / 20.0;
  for (int c = 1; c <= 5; ++c) {
    EXPECT_NEAR(t.group_log_income(1, c), mean, 1e-12);
    EXPECT_NEAR(t.group_log_income(12, c), mean, 1e-12);
    EXPECT_NEAR(t.group_log_income(39, c), mean, 1e-12);  // full time in the reference year
    EXPECT_EQ(t.group_log_income(2, c), 0.0);
    EXPECT_NEAR(t.age_band_finance(7 * 10 + 2, c), 105.0, 1e-12);  // block 11, net: mean 10 x 10.5
    EXPECT_EQ(t.employment(4 * 1 + 4, c, 2), 20.0);  // band 2, no children, full time
    EXPECT_EQ(t.population_counts(2, c), 20.0);
  }
  // Lifetime income orders the rows as every year does: the cross table is
  // diagonal.
  for (int d = 1; d <= 10; ++d) {
    EXPECT_EQ(t.lifetime_cross(d, d), per_decile[d - 1]);
    EXPECT_EQ(t.lifetime_cross(10 + d, d), per_decile[d - 1]);
  }
  EXPECT_EQ(t.working_age_totals(1), 20.0);
  EXPECT_EQ(t.working_age_totals(2), 20.0);
  EXPECT_EQ(t.working_age_totals(3), 0.0);
}

// Read as the calibration reads it: in a job without a part-time state the
// stored employment is the full-time share, so 1 is full time; with part time
// modelled, 1 is part time.
TEST(DistributionalAnalysis, EmploymentOfAJobWithoutPartTimeIsFullTime) {
  const struct {
    double part_time_modelled, stored;
    int group_counted, group_empty;
  } cases[] = {{0, 1, 39, 38}, {1, 1, 38, 39}};
  for (const auto& c : cases) {
    DistributionJob f;
    f.t.set(&JobOptions::EmploymentOptions, 2, c.part_time_modelled);
    for (int r = 1; r <= 20; ++r)
      for (int col = 1; col <= 5; ++col) f.t.store().emp1(r, col) = c.stored;
    const DistributionTables t = compute_distribution(f.t.job);
    double counted = 0, empty = 0;
    for (int d = 1; d <= 10; ++d) {
      counted += t.decile_groups(c.group_counted, d, 1);
      empty += t.decile_groups(c.group_empty, d, 1);
    }
    EXPECT_EQ(counted, 20.0) << c.part_time_modelled;
    EXPECT_EQ(empty, 0.0) << c.part_time_modelled;
  }
}

// Each cross-section sheet holds its calendar year in A2, the years of the
// reference year less 2 and plus 2 kept within the years held (2015 to 2019
// here), so a sheet named "-2" shows the year it really holds.
TEST(DistributionalAnalysis, CrossSectionSheetsHoldTheirCalendarYears) {
  struct Case {
    int reference_period;
    const char* minus_two;
    const char* reference;
    const char* plus_two;
  } cases[] = {{3, "2015", "2017", "2019"}, {1, "2015", "2015", "2017"}, {5, "2017", "2019", "2019"}};
  for (const Case& c : cases) {
    TempRoot root;
    DistributionJob f;
    f.t.store().reference_period = c.reference_period;
    f.t.set(&JobOptions::SimulationFrameOptions, 3, 2014 + c.reference_period);
    for (const char* sheet : {"cross-sec ref -2", "cross-sec ref +2", "ref cross-sec anal",
                              "lifetime anal", "financials time-series", "employment time-series",
                              "other time-series", "comparisons employment"})
      root.write_file(std::string("analysis_files/DA1.xls/") + sheet + ".csv", "title\n");
    fs::create_directories(root.path() / "j");
    f.t.job.run.root_directory = root.path();
    f.t.job.run.job_directory = root.path() / "j";
    analyse_distribution(f.t.job);
    auto second_line = [&](const char* sheet) {
      std::istringstream in(root.read_file(std::string("j/DA1.xls/") + sheet + ".csv"));
      std::string line;
      std::getline(in, line);
      std::getline(in, line);
      return line;
    };
    EXPECT_EQ(second_line("cross-sec ref -2"), c.minus_two) << c.reference_period;
    EXPECT_EQ(second_line("ref cross-sec anal"), c.reference) << c.reference_period;
    EXPECT_EQ(second_line("cross-sec ref +2"), c.plus_two) << c.reference_period;
  }
}

TEST(DistributionalAnalysis, WorkbookRangesLandOnTheirSheetsRowsAndColumns) {
  TempRoot root;
  DistributionJob f;
  for (const char* sheet : {"cross-sec ref -2", "cross-sec ref +2", "ref cross-sec anal",
                            "lifetime anal", "financials time-series", "employment time-series",
                            "other time-series", "comparisons employment"})
    root.write_file(std::string("analysis_files/DA1.xls/") + sheet + ".csv", "title\n");
  fs::create_directories(root.path() / "j");
  f.t.job.run.root_directory = root.path();
  f.t.job.run.job_directory = root.path() / "j";
  analyse_distribution(f.t.job);
  auto lines = [&](const char* sheet) {
    std::vector<std::string> out;
    std::istringstream in(root.read_file(std::string("j/DA1.xls/") + sheet + ".csv"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const auto comparisons = lines("comparisons employment");
  ASSERT_EQ(comparisons.size(), 6u);
  EXPECT_EQ(comparisons[0], "title");
  EXPECT_EQ(comparisons[5], ",,,,,,,,,,,,20,20,0,0");  // M6 to P6
  const auto reference = lines("ref cross-sec anal");
  ASSERT_GE(reference.size(), 4u);
  EXPECT_EQ(reference[3], ",,3,2,2,2,2,2,2,2,2,1");  // family type 1 from C4
  const auto employment = lines("employment time-series");
  ASSERT_EQ(employment.size(), 100u);  // band 7 without children ends in row 100
  EXPECT_EQ(employment[22 - 1].substr(0, 4), ",,0,");
  // Band 2 without children: rows 27 to 30, full time last.
  EXPECT_EQ(employment[30 - 1], ",,20,20,20,20,20");
  const auto finance = lines("financials time-series");
  ASSERT_EQ(finance.size(), 273u);  // the last finance block ends in row 273
  // The statuses from row 61: self-employed, not working, part time, full
  // time, pensioners not working.
  EXPECT_EQ(finance[63 - 1], ",,0,0,0,0,0");
  EXPECT_EQ(finance[64 - 1].substr(0, 4), ",,4.");
  EXPECT_EQ(lines("other time-series")[7 - 1], ",,20,20,20,20,20");
}

}  // namespace

// Every table at one thread and at eight, bit for bit: 900 rows over eight
// years of every age band, singles and couples, children in some years,
// students, the self-employed and absent years, so that every group, tenth
// and year has rows and its sums.
TEST(DistributionalAnalysis, EveryTableIsTheSameAtOneAndEightThreads) {
  auto run = [](int threads) {
    PopulationTestJob t;
    PopulationStore& s = t.store();
    s.years_held = 8;
    s.reference_period = 4;
    t.set(&JobOptions::ModelOptions, 18, 1);
    t.set(&JobOptions::EmploymentOptions, 2, 1);
    t.set(&JobOptions::SelfEmploymentOptions, 1, 1);
    allocate_population_characteristics(t.job, 900, 8);
    s.unit_count = 900;
    unsigned state = 4242;
    auto next = [&state]() {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % 1000;
    };
    for (int r = 1; r <= 900; ++r)
      for (int c = 1; c <= 8; ++c) {
        const unsigned draw = next();
        s.age(r, c) = draw < 60 ? 0.0 : 16 + (r * 7) % 70 + c;
        s.na(r, c) = 1 + (r + c / 3) % 2;
        s.nk(r, c) = (r + c) % 4 == 0 ? 1 + next() % 3 : 0;
        s.eqs(r, c) = 1 + 0.5 * (s.na(r, c) - 1) + 0.3 * s.nk(r, c);
        s.net(r, c) = static_cast<double>(next()) - 50.0;
        s.cons(r, c) = static_cast<double>(next()) / 2.0;
        s.labinc(r, c) = static_cast<double>(next() % 300);
        s.w(r, c) = static_cast<double>(next()) - 200.0;
        s.emp1(r, c) = static_cast<double>(next() % 3);
        s.emp2(r, c) = static_cast<double>(next() % 3);
        if (s.semp.present()) s.semp(r, c) = next() % 5 == 0 ? 1.0 : 0.0;
        if (s.student.present()) s.student(r, c) = next() % 2;
      }
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    const DistributionTables d = compute_distribution(t.job);
    omp_set_num_threads(saved);
    std::vector<std::vector<double>> all = {
        d.decile_groups.to_vector(),  d.lifetime_groups.to_vector(),  d.lifetime_cross.to_vector(),
        d.group_log_income.to_vector(), d.age_band_finance.to_vector(), d.employment.to_vector(),
        d.population_counts.to_vector(), d.working_age_totals.to_vector()};
    return all;
  };
  const auto one = run(1);
  int filled = 0;
  for (const auto& table : one)
    for (double v : table) filled += v != 0.0;
  EXPECT_GT(filled, 1500);
  const auto eight = run(8);
  ASSERT_EQ(eight.size(), one.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    ASSERT_EQ(eight[k].size(), one[k].size()) << k;
    EXPECT_EQ(std::memcmp(eight[k].data(), one[k].data(), sizeof(double) * one[k].size()), 0)
        << "table " << k;
  }
}
