#include "analysis/high_level_stats.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_test_job.h"
#include "population/saved_population_writer.h"
#include "testing/number_csv.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<double>> csv_table(const fs::path& path) {
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return read_number_csv(path);
}

// A population over 2008 to 2030 (column 1 = 2008, the first simulated year
// 2008), saved as its own base into the base-files directory with net income
// 10 lower in every year and the base years 2008 to 2020.
struct HighLevelJob : AnalysisTestJob {
  static constexpr int kRows = 6;
  static constexpr int kYears = 23;

  HighLevelJob() : AnalysisTestJob(kRows, kYears) {
    JobOptions& o = job.options;
    o.SimulationFrameOptions(1) = 1000.0;  // adults per row
    o.SimulationFrameOptions(3) = 2008;
    o.SimulationFrameOptions(8) = 2008;
    o.EconomyOptions(12) = 0.3;
    o.EconomyOptions(14) = 0.5;  // rho = -1
    o.EconomyOptions(15) = 2.0;
    PopulationStore& s = store();
    for (int row = 1; row <= kRows; ++row)
      for (int t = 1; t <= kYears; ++t) {
        s.age(row, t) = 30 + 5 * row;  // 35 to 60
        s.labinc(row, t) = 100.0 * row;
        s.w2(row, t) = 1e6 * row;
        s.cons(row, t) = 50.0;
        s.taxagg(row, t) = 20.0;
      }
  }
  fs::path base_dir() const { return root.path() / "base"; }

  void save_base(double storage, int last_year = 2020) {
    JobOptions& o = job.options;
    PopulationStore& s = store();
    for (int row = 1; row <= kRows; ++row)
      for (int t = 1; t <= kYears; ++t) s.net(row, t) -= 10.0;
    const int years = s.years_held;
    s.years_held = last_year - 2008 + 1;
    o.SimulationFrameOptions(4) = s.years_held;
    o.SimulationFrameOptions(7) = storage;
    fs::create_directories(base_dir());
    job.run.job_directory = base_dir();
    save_simulated_population(job);
    job.run.job_directory = root.path() / "job";
    s.years_held = years;
    for (int row = 1; row <= kRows; ++row)
      for (int t = 1; t <= kYears; ++t) s.net(row, t) += 10.0;
    job.settings.base_files_directory = base_dir();
    o.AnalysisOptions(74) = 1;
  }
  void list_years(std::vector<int> years) {
    job.options.AnalysisOptions(75) = static_cast<double>(years.size());
    for (std::size_t k = 0; k < years.size(); ++k)
      job.options.AnalysisOptions(76 + static_cast<int>(k)) = years[k];
  }
  fs::path anals(const std::string& name) const { return root.path() / "job" / "anals" / name; }
};

}  // namespace

// Hand cases of the age groups: a couple sharing its net income, ages at the
// group edges, the wealth test at -0.01, no risky share.
TEST(HighLevelStatistics, AgeGroupEntriesByHand) {
  AnalysisTestJob t(5, 1);
  PopulationStore& s = t.store();
  const double ages[5] = {19.5, 49.4, 49.5, 0.1, 70};
  for (int row = 1; row <= 5; ++row) {
    s.age(row, 1) = ages[row - 1];
    s.na(row, 1) = row <= 2 ? 2 : 1;
    s.net(row, 1) = row <= 2 ? 500 : 100;
    s.w(row, 1) = row == 1 ? -0.01 : (row == 2 ? -0.011 : 4.0);
    s.w2(row, 1) = 10;
    s.leis(row, 1) = 0.5;
    s.emp1(row, 1) = 2;
    s.benagg(row, 1) = 6;
    s.tax(row, 1, 3) = 1;
  }
  t.job.options.SimulationFrameOptions(1) = 2e6;
  const Array2<double> g = compute_age_group_statistics(t.job, store_year_columns(s, 1));
  // Group 1: the couple (rows 1, 2) aged 19.5 and 49.4.
  EXPECT_EQ(g(1, 1), 4.0);                  // 2 rows x 2e6 / 1e6
  EXPECT_DOUBLE_EQ(g(24, 1), 250.0);        // 500 shared by 2, mean over 2
  EXPECT_DOUBLE_EQ(g(31, 1), 0.011 / 4.0);  // row 2's debt, over both rows
  EXPECT_DOUBLE_EQ(g(32, 1), -0.01 / 4.0);  // row 1 counts as positive wealth
  EXPECT_DOUBLE_EQ(g(32, 1) - g(31, 1), g(30, 1));
  EXPECT_EQ(g(33, 1), 0.0);
  EXPECT_DOUBLE_EQ(g(34, 1), g(30, 1));
  EXPECT_DOUBLE_EQ(g(2, 1), 0.5);   // min(1, emp1) shared
  EXPECT_DOUBLE_EQ(g(3, 1), 49.0);  // 14 x 7 x 0.5, not shared
  EXPECT_DOUBLE_EQ(g(26, 1), 3.0 - 0.5);
  // Group 2 holds row 3 (49.5); group 3 row 5; group 4 every counted row,
  // not the one aged 0.1.
  EXPECT_EQ(g(1, 2), 2.0);
  EXPECT_DOUBLE_EQ(g(24, 2), 100.0);
  EXPECT_EQ(g(1, 3), 2.0);
  EXPECT_EQ(g(1, 4), 8.0);
  // An empty group stays 0.
  s.age(5, 1) = 0;
  const Array2<double> h = compute_age_group_statistics(t.job, store_year_columns(s, 1));
  for (int k = 1; k <= kGroupStatistics; ++k) EXPECT_EQ(h(k, 3), 0.0) << k;
}

// Y = A (alpha K^rho + (1 - alpha) L^rho)^(1/rho), the rest as sums.
TEST(HighLevelStatistics, MacroAggregatesAgainstTheirClosedForm) {
  HighLevelJob t;
  JobOptions& o = t.job.options;
  o.EconomyOptions(9) = 0.05;
  o.EconomyOptions(13) = 0.01;
  o.EconomyOptions(16) = 0.2;
  o.EconomyOptions(11) = 1.0;  // 1e9 of capital taken off
  o.ExpectationOptions(1) = 1.03;
  const MacroAggregates m = compute_macro_aggregates(t.job, store_year_columns(t.store(), 1));
  const double K = 1000.0 * 21e6 - 1e9;         // rows' w2 sum 21e6
  const double L = 1000.0 * 52.0 * 2100.0;      // labinc 100 x (1 + ... + 6)
  const double C = 1000.0 * 52.0 * 300.0;       // cons 50 x 6
  const double D = 1000.0 * 52.0 * (6 * 20.0);  // taxagg; no nic, benefits, cpinc
  const double rho = 1.0 - 1.0 / 0.5;
  const double Y = 2.0 * std::pow(0.3 * std::pow(K, rho) + 0.7 * std::pow(L, rho), 1.0 / rho);
  const double R = Y - C - 0.06 * K - 0.2 * Y;
  const double expected[10] = {Y / 1e9,       K / 1e9, L / 1e9, C / 1e9,           0.06 * K / 1e9,
                               0.2 * Y / 1e9, R / 1e9, D / 1e9, R / 1e9 - D / 1e9, 3.0};
  for (int k = 0; k < 10; ++k)
    EXPECT_NEAR(m.items[k], expected[k], 1e-9 * std::abs(expected[k]) + 1e-12) << k;
}

// Years 2010, 2030 and 2015 against base years 2008 to 2020: differences
// for 2010; 2030 gives the suppression lines and the pause; 2015 is analysed
// without differences. Tables of 42 lines of 4, aggregates in lines 40 to 42.
TEST(HighLevelStatistics, YearTablesDifferencesAndTheirSuppression) {
  for (double storage : {0.0, 1.0}) {
    HighLevelJob t;
    t.save_base(storage);
    t.list_years({2010, 2030, 2015});
    ANALYSIS_HILEVEL(t.job);
    EXPECT_EQ(t.out.str(),
              "cannot generate differences with base in years outside\n"
              "of period simulated by base - this option suppressed\n"
              " press enter to continue or close window to exit\n");
    EXPECT_EQ(t.job.options.AnalysisOptions(74), 0.0);
    for (int year : {2010, 2030, 2015}) {
      const auto table = t.anals("hi_level_stats" + std::to_string(year) + ".csv");
      const auto rows = csv_table(table);
      ASSERT_EQ(rows.size(), 42u) << year;
      for (const auto& row : rows) EXPECT_EQ(row.size(), 4u);
      EXPECT_EQ(rows[0][3], 6.0 * 1000 / 1e6);      // adults_millions, all ages
      EXPECT_EQ(rows[41][1], (0.0 - 1.0) * 100.0);  // the rate
      EXPECT_EQ(rows[39][1], 21.0);                 // K: 1000 x the w2 sum 21e6, in 1e9
      EXPECT_NEAR(rows[39][2], 1000.0 * 52.0 * 2100.0 / 1e9, 1e-6);  // L
      EXPECT_TRUE(
          fs::exists(t.root.path() / "job" / ("hi_level_stats" + std::to_string(year) + ".xls")));
      EXPECT_EQ(fs::exists(t.anals("hi_level_stats_diff" + std::to_string(year) + ".csv")),
                year == 2010)
          << year;
    }
    const auto diff = csv_table(t.anals("hi_level_stats_diff2010.csv"));
    ASSERT_EQ(diff.size(), 42u);
    // Net income 10 higher a week than the base's, 520 a year, in every group.
    for (int g = 0; g < 4; ++g) {
      EXPECT_NEAR(diff[23][static_cast<std::size_t>(g)], g == 2 ? 0.0 : 520.0, 1e-9) << g;
      EXPECT_EQ(diff[39][static_cast<std::size_t>(g)], 0.0);
    }
  }
}

// The base is asked for cpinc only when the simulated population holds it;
// a base without it stops such a job.
TEST(HighLevelStatistics, StatePensionIncomeOfTheBaseOnlyWhenHeld) {
  {
    HighLevelJob t;
    t.save_base(0.0);
    ASSERT_FALSE(fs::exists(t.base_dir() / "cpinc.csv"));
    t.list_years({2010});
    ANALYSIS_HILEVEL(t.job);
    EXPECT_TRUE(fs::exists(t.anals("hi_level_stats_diff2010.csv")));
  }
  {
    HighLevelJob t;
    t.save_base(0.0);
    t.store().cpinc.allocate(HighLevelJob::kRows, HighLevelJob::kYears);
    t.list_years({2010});
    EXPECT_EQ(fatal_lines([&] { ANALYSIS_HILEVEL(t.job); }),
              (std::vector<std::string>{"problem in loading data for reference population",
                                        "note that comparisons between populations are only",
                                        "possible when the populations are comprised of the",
                                        "same benefit units, observed for the same years",
                                        "file \"" + (t.base_dir() / "cpinc.csv").string() +
                                            "\": the file is not there"}));
  }
}

// A text-form base must hold exactly the header's rows and years, every
// value finite, as a saved population must: a file that does not stops with
// the stop lines the base loader prints (the last file's own line when it is
// the last, cons) and then the file, the line or value, and what was
// expected.
TEST(HighLevelStatistics, TextBaseFilesMustHoldExactlyTheHeadersRowsAndYears) {
  const std::vector<std::string> comparison = {
      "problem in loading data for reference population",
      "note that comparisons between populations are only",
      "possible when the populations are comprised of the",
      "same benefit units, observed for the same years"};
  const std::vector<std::string> last_file = {
      "problem loading base population when evaluating decile differences"};
  using Edit = void (*)(std::string&);
  const struct {
    const char* name;
    const char* file;
    Edit edit;
    std::string problem;
    const std::vector<std::string>* lines;
  } cases[] = {
      {"short file", "w.csv", [](std::string& text) { text.erase(text.rfind('\n', text.size() - 2) + 1); },
       "the file holds 5 rows; expected 6, as popn_reference.dat gives", &comparison},
      {"long file", "tax3.csv", [](std::string& text) { text += text.substr(0, text.find('\n') + 1); },
       "line 7 is row 7; expected 6 rows, as popn_reference.dat gives", &comparison},
      {"a year more", "cons.csv", [](std::string& text) { text.insert(text.find('\n'), ",1"); },
       "line 1 holds 14 values; expected 13", &last_file},
      {"a year less", "net.csv", [](std::string& text) {
         const std::size_t end = text.find('\n'), last = text.rfind(',', end);
         text.erase(last, end - last);
       },
       "line 1 holds 12 values; expected 13", &comparison},
      {"not a number", "cons.csv", [](std::string& text) { text.replace(0, text.find(','), "nan"); },
       "line 1, value 1 (\"nan\"): expected a finite number", &last_file},
      {"infinite", "labinc.csv", [](std::string& text) { text.replace(0, text.find(','), "inf"); },
       "line 1, value 1 (\"inf\"): expected a finite number", &comparison},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HighLevelJob t;
    t.save_base(0.0);
    t.list_years({2010});
    const fs::path file = t.base_dir() / c.file;
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
    }
    c.edit(text);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    std::vector<std::string> expected = *c.lines;
    expected.push_back("file \"" + file.string() + "\": " + c.problem);
    EXPECT_EQ(fatal_lines([&] { ANALYSIS_HILEVEL(t.job); }), expected);
  }
}

TEST(HighLevelStatistics, BadBasesAndYearsStopOrSwitchDifferencesOff) {
  {
    HighLevelJob t;
    t.root.write_file("base/popn_reference.dat", "0\n7\n2008\n2020\n2008\n0\n");
    t.job.settings.base_files_directory = t.base_dir();
    t.job.options.AnalysisOptions(74) = 1;
    t.list_years({2012});
    ANALYSIS_HILEVEL(t.job);
    EXPECT_EQ(t.out.str(),
              "base population size not the same as simulated population\n"
              "cannot calculate difference statistics\n");
    EXPECT_EQ(t.job.options.AnalysisOptions(74), 0.0);
    EXPECT_EQ(t.job.settings.loaded_reference_year, 2008);
    EXPECT_TRUE(fs::exists(t.anals("hi_level_stats2012.csv")));
  }
  {
    HighLevelJob t;
    t.save_base(1.0);
    fs::resize_file(t.base_dir() / "w.uft", 8);
    t.list_years({2012});
    EXPECT_EQ(fatal_lines([&] { ANALYSIS_HILEVEL(t.job); }).front(),
              "insufficient data in saved file");
  }
  {
    HighLevelJob t;
    t.save_base(0.0);
    fs::remove(t.base_dir() / "cons.csv");
    t.list_years({2012});
    EXPECT_EQ(fatal_lines([&] { ANALYSIS_HILEVEL(t.job); }),
              (std::vector<std::string>{
                  "problem loading base population when evaluating decile differences",
                  "file \"" + (t.base_dir() / "cons.csv").string() + "\": the file is not there"}));
  }
  for (int year : {2007, 2031}) {
    HighLevelJob t;
    t.list_years({2010, year});
    const std::vector<std::string> lines = fatal_lines([&] { ANALYSIS_HILEVEL(t.job); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "the high-level statistics are asked for " + std::to_string(year) +
                            " (AnalysisOptions element 77),");
    EXPECT_EQ(lines[1], "but the simulated population holds the years 2008 to 2030");
  }
}

// Listed years of which the simulated population (2008 to 2030) holds none:
// the load says that no high-level file is written, and the statistics write
// none and go on, with no pause for a base that does not hold them either
// and no stop. A base that would stop the statistics is not read for them.
TEST(HighLevelStatistics, ListedYearsNoneOfWhichIsHeldWriteNothingAndGoOn) {
  for (const bool broken_base : {false, true}) {
    HighLevelJob t;
    t.save_base(0.0);
    if (broken_base) fs::remove(t.base_dir() / "cons.csv");
    t.list_years({2031, 2040});
    ANALYSIS_HILEVEL(t.job);
    EXPECT_EQ(t.out.str(), "");
    const fs::path job_dir = t.root.path() / "job";
    if (fs::exists(job_dir)) {
      for (const auto& entry : fs::recursive_directory_iterator(job_dir)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("hi_level")) << entry.path();
      }
    }
    EXPECT_EQ(t.job.options.AnalysisOptions(74), 1.0);
  }
}

// The base's tax components are scaled on every thread count alike.
TEST(HighLevelStatistics, BasePriceScalingIsTheSameOnOneAndEightThreads) {
  std::vector<double> results[2];
  const int previous = omp_get_max_threads();
  for (int pass = 0; pass < 2; ++pass) {
    omp_set_num_threads(pass == 0 ? 1 : 8);
    HighLevelJob t;
    for (int k = 1; k <= 60; ++k) t.job.derived.MacroYearSeries(6)(k) = 1.0 + 0.037 * k;
    t.save_base(1.0);
    t.job.options.SimulationFrameOptions(8) = 2010;  // base prices of 2008 restated in 2010's
    HighLevelBase base;
    ASSERT_TRUE(load_high_level_base(t.job, base, read_base_csv_file));
    scale_base_to_current_prices(t.job, base);
    results[pass] = base.tax.to_vector();
    results[pass].insert(results[pass].end(), base.net.storage().begin(), base.net.storage().end());
  }
  omp_set_num_threads(previous);
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)),
            0);
}

namespace {

// Cell (row, column) of a sheet of a workbook folder, 1-based; empty when
// the cell is blank or beyond the sheet.
std::string sheet_cell(const fs::path& sheet, int row, int column) {
  std::ifstream in(sheet);
  std::string line;
  for (int r = 1; r <= row; ++r)
    if (!std::getline(in, line)) return "";
  std::stringstream cells(line);
  std::string cell;
  for (int c = 1; c <= column; ++c)
    if (!std::getline(cells, cell, ',')) return "";
  return cell;
}

}  // namespace

// The workbook form: nine ranges in a year with a base pass (four on
// "difference stats"), five without; the aggregates in M3:M12.
TEST(HighLevelStatistics, WorkbookFormFillsNineRangesWithABaseAndFiveWithout) {
  HighLevelJob t;
  t.save_base(0.0);
  fs::remove(t.root.path() / "analysis_files" / "hi_level_statistics.xls");
  for (const char* sheet : {"summary stats", "difference stats"})
    t.root.write_file(std::string("analysis_files/hi_level_statistics.xls/") + sheet + ".csv",
                      "title\n");
  t.job.settings.CommsFlags[0] = 1;
  t.job.options.AnalysisOptions(33) = 0;
  t.list_years({2010, 2030});
  ANALYSIS_HILEVEL(t.job);
  const fs::path job = t.root.path() / "job";
  const fs::path first = job / "hi_level_stats2010.xls";
  EXPECT_EQ(std::stod(sheet_cell(first / "summary stats.csv", 5, 9)), 0.006);  // entry 1, all ages
  EXPECT_EQ(std::stod(sheet_cell(first / "summary stats.csv", 4, 13)), 21.0);  // K
  EXPECT_EQ(std::stod(sheet_cell(first / "summary stats.csv", 12, 13)), -100.0);  // the rate
  EXPECT_NEAR(std::stod(sheet_cell(first / "difference stats.csv", 24, 6)), 520.0, 1e-9);
  EXPECT_EQ(sheet_cell(first / "difference stats.csv", 1, 1), "title");
  const fs::path second = job / "hi_level_stats2030.xls";
  EXPECT_NE(sheet_cell(second / "summary stats.csv", 24, 6), "");
  EXPECT_EQ(sheet_cell(second / "difference stats.csv", 24, 6), "");
  EXPECT_FALSE(fs::exists(t.anals("hi_level_stats2010.csv")));
}

// The listed years' tables (the age groups of the population and of the base,
// the aggregates) are worked out as one parallel loop: at one thread and at
// eight the files are the same bytes, the differences are suppressed from the
// first year the base does not hold, and a year the population does not hold
// stops after the files of the years before it, with the same lines.
TEST(HighLevelStatistics, YearTablesAreTheSameAtOneAndEightThreads) {
  auto run = [](int threads, bool stop) {
    HighLevelJob t;
    PopulationStore& s = t.store();
    unsigned state = 99;
    auto next = [&state]() {
      state = state * 1103515245u + 12345u;
      return static_cast<double>((state >> 8) % 1000);
    };
    for (int row = 1; row <= HighLevelJob::kRows; ++row)
      for (int col = 1; col <= HighLevelJob::kYears; ++col) {
        s.age(row, col) = 20 + (row * 13 + col) % 70;
        s.na(row, col) = 1 + (row + col) % 2;
        s.net(row, col) = next() / 3.0;
        s.labinc(row, col) = next();
        s.w(row, col) = next() - 400.0;
        s.prett(row, col) = next() / 7.0;
        s.Val(row, col) = next();
      }
    t.save_base(1.0);
    t.list_years(stop ? std::vector<int>{2011, 2016, 2040} : std::vector<int>{2011, 2016, 2009, 2030, 2012});
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<std::string> lines;
    if (stop)
      lines = fatal_lines([&] { ANALYSIS_HILEVEL(t.job); });
    else
      ANALYSIS_HILEVEL(t.job);
    omp_set_num_threads(saved);
    std::vector<std::string> files = lines;
    for (const char* year : {"2009", "2011", "2012", "2016", "2030"})
      for (const char* kind : {"hi_level_stats", "hi_level_stats_diff"}) {
        std::ifstream in(t.anals(std::string(kind) + year + ".csv"), std::ios::binary);
        files.push_back(std::string(kind) + year + ": " +
                        std::string(std::istreambuf_iterator<char>(in), {}));
      }
    return files;
  };
  for (bool stop : {false, true}) {
    const std::vector<std::string> one = run(1, stop);
    EXPECT_EQ(run(8, stop), one) << stop;
    int written = 0;
    for (const std::string& f : one) written += f.size() > 100;
    EXPECT_EQ(written, stop ? 4 : 8) << stop;  // with differences: 2011, 2016, 2009
  }
}
