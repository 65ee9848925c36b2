#include "analysis/decile_analysis.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis_test_job.h"
#include "analysis/base_population.h"
#include "numerics/csv_table.h"
#include "population/population_store.h"
#include "population/population_test_job.h"
#include "population/saved_population_writer.h"
#include "testing/temp_root.h"
#include "testing/number_csv.h"

namespace fs = std::filesystem;

namespace {

using DecileJob = AnalysisTestJob;

// Rows that are present only in the first year, aged 40.
void keep_first_year_only(PopulationStore& s) {
  for (int row = 1; row <= s.unit_count; ++row)
    for (int t = 2; t <= s.years_held; ++t) s.age(row, t) = 0.0;
}

std::vector<std::vector<double>> csv_rows(const fs::path& path) { return read_number_csv(path); }

}  // namespace

// One hundred rows of weight 1: tenth 1 holds positions 1 to 9, tenths 2 to
// 9 ten each, tenth 10 the last eleven; C / T10 reaching a boundary opens the
// next tenth.
TEST(DecileAnalysis, TenthsOfOneHundredObservations) {
  DecileJob t(100, 1);
  const Array2<double> table = t.table();
  const int age_idx = 40 - kFirstAge + 1;
  EXPECT_EQ(table(age_idx, 1), 100.0);
  // Mean net income (statistic 10) and boundaries.
  EXPECT_DOUBLE_EQ(table(age_idx, 91 + 1), 5.0);  // rows 1..9
  for (int tenth = 2; tenth <= 9; ++tenth)
    EXPECT_DOUBLE_EQ(table(age_idx, 91 + tenth), 10.0 * (tenth - 1) + 4.5) << tenth;
  EXPECT_DOUBLE_EQ(table(age_idx, 91 + 10), 95.0);  // rows 90..100
  EXPECT_EQ(table(age_idx, 171 + 1), 10.0);
  EXPECT_EQ(table(age_idx, 171 + 9), 90.0);
  EXPECT_EQ(table(age_idx, 171 + 10), 100.0);
  // Proportions and the wealth split of tenth 1 (rows 1..9: 4 even).
  EXPECT_DOUBLE_EQ(table(age_idx, 111 + 1), 5.0 / 9.0);   // w < 0
  EXPECT_DOUBLE_EQ(table(age_idx, 101 + 1), 20.0 / 9.0);  // debt
  EXPECT_DOUBLE_EQ(table(age_idx, 121 + 1), 40.0 / 9.0);  // w >= 0
  EXPECT_DOUBLE_EQ(table(age_idx, 31 + 1), 2.0 / 9.0);    // rows 4 and 8 employed
  EXPECT_DOUBLE_EQ(table(age_idx, 161 + 10), 190.0);      // Val
  EXPECT_DOUBLE_EQ(table(age_idx, 151 + 10), 95.0);       // ranking income
  // No other age is observed.
  for (int other = 1; other <= kAges; ++other)
    if (other != age_idx) {
      EXPECT_EQ(table(other, 1), 0.0);
    }
}

// Money is taken to the prices of the first simulated year by the year
// factor (1 + r)^-(y - y0) of the year the row is at the age.
TEST(DecileAnalysis, YearFactorOfTheObservationsYear) {
  DecileJob t(100, 2);
  t.job.options.SimulationFrameOptions(15) = 0.1;
  const Array2<double> table = t.table();
  EXPECT_DOUBLE_EQ(table(21, 91 + 1), 5.0);                       // 2020, aged 40
  EXPECT_DOUBLE_EQ(table(22, 91 + 1), 5.0 / 1.1);                 // 2021, aged 41
  EXPECT_DOUBLE_EQ(table(22, 151 + 1), (5.0 + 5.0 / 1.1) / 2.0);  // mean of both years
}

// Twenty rows of weight 1 are too few (1 does not exceed the largest weight
// 1, 20 is not above 100); twenty-one are enough; a row seen at the same age
// in two years adds its weight twice to the sum, and its observation is that
// of the later year.
TEST(DecileAnalysis, AdmissionOfAnAgeCountsARowSeenTwiceAtItsAge) {
  {
    DecileJob t(20, 2);
    keep_first_year_only(t.store());
    EXPECT_EQ(t.table()(21, 1), 0.0);
  }
  {
    DecileJob t(21, 2);
    keep_first_year_only(t.store());
    EXPECT_EQ(t.table()(21, 1), 21.0);
  }
  {
    DecileJob t(20, 2);
    keep_first_year_only(t.store());
    PopulationStore& s = t.store();
    s.age(20, 2) = 40.2;  // still age index 21 in the second year
    s.net(20, 2) = 1000;  // ranked by its mean, observed at its later value
    const Array2<double> table = t.table();
    EXPECT_EQ(table(21, 1), 20.0);
    // Tenths of weight 2 by the 20 rows: tenth 10 opens at row 18.
    EXPECT_DOUBLE_EQ(table(21, 91 + 10), (18.0 + 19.0 + 1000.0) / 3.0);
    EXPECT_EQ(table(21, 171 + 10), (20.0 + 1000.0) / 2.0);
  }
}

// Trimming at 1 percent of 150 observations leaves out one at each end; at
// 0 percent it still leaves out one.
TEST(DecileAnalysis, TrimmingLeavesOutTheExtremes) {
  for (double percent : {1.0, 0.0}) {
    DecileJob t(150, 1);
    t.job.options.ModelOptions(66) = 1;
    t.job.options.ModelOptions(67) = percent;
    const Array2<double> table = t.table();
    EXPECT_EQ(table(21, 1), 148.0);
    // 148 rows 2..149 in tenths of 14.8: tenth 1 holds rows 2..15.
    EXPECT_DOUBLE_EQ(table(21, 91 + 1), 8.5);
    EXPECT_EQ(table(21, 171 + 10), 149.0);
  }
}

TEST(DecileAnalysis, CalendarWindowLinesAndSkip) {
  struct Case {
    double first, last;
    std::string lines;
    bool analysed;
  };
  const Case cases[] = {
      {2030, 2040,
       "no cross-sections to be considered for decile analysis\n"
       "covered by simulated data - decile analysis skipped\n",
       false},
      {2000, 2010,
       "no cross-sections to be considered for decile analysis\n"
       "covered by simulated data - decile analysis skipped\n",
       false},
      {2019, 2022,
       "some of the oldest cross-sections considered for decile\n"
       "analysis not covered by simulated data - analysis constrained\n"
       "some of the youngest cross-sections considered for decile\n"
       "analysis not covered by simulated data - analysis constrained\n",
       true},
      {2020, 2020, "", true},
  };
  for (const Case& c : cases) {
    DecileJob t(30, 2);
    t.job.options.AnalysisOptions(36) = 1;
    t.job.options.AnalysisOptions(38) = c.first;
    t.job.options.AnalysisOptions(39) = c.last;
    analyse_deciles_against_base(t.job);
    EXPECT_EQ(t.out.str(), c.lines) << c.first;
    EXPECT_EQ(fs::exists(t.root.path() / "job" / "anals" / "analysis_dec1.csv"), c.analysed);
    EXPECT_EQ(fs::exists(t.root.path() / "job" / "analysis_dec.xls"), c.analysed);
    EXPECT_FALSE(fs::exists(t.root.path() / "job" / "anals" / "analysis_dec2.csv"));
  }
}

// The chain: a base saved by the system's writer, in both forms, read back
// from the base-files directory or the named run; tables written to CSV.
TEST(DecileAnalysis, BaseFromSavedPopulationGivesDifferencesInBothForms) {
  for (double storage : {0.0, 1.0}) {
    for (double from_run : {0.0, 1.0}) {
      DecileJob t(40, 2);
      JobOptions& o = t.job.options;
      o.SimulationFrameOptions(8) = kFirstYear;
      o.SimulationFrameOptions(7) = storage;
      // The base: the same rows with net income 1 less and Val 10 % lower.
      const fs::path base_dir = from_run > 0.5 ? t.root.path() / "simulations" / "base run"
                                               : t.root.path() / "base files";
      fs::create_directories(base_dir);
      PopulationStore& s = t.store();
      for (int row = 1; row <= 40; ++row)
        for (int col = 1; col <= 2; ++col) {
          s.net(row, col) -= 1.0;
          s.Val(row, col) *= 0.9;
        }
      t.job.run.job_directory = base_dir;
      save_simulated_population(t.job);
      for (int row = 1; row <= 40; ++row)
        for (int col = 1; col <= 2; ++col) {
          s.net(row, col) += 1.0;
          s.Val(row, col) /= 0.9;
        }
      t.job.run.job_directory = t.root.path() / "job";
      t.job.settings.base_files_directory = t.root.path() / "base files";
      t.job.settings.base_simulation_name = "base run";
      o.AnalysisOptions(35) = 1;
      o.AnalysisOptions(40) = from_run;
      analyse_deciles_against_base(t.job);
      EXPECT_EQ(t.out.str(), "");
      const auto first = csv_rows(t.root.path() / "job" / "anals" / "analysis_dec1.csv");
      const auto second = csv_rows(t.root.path() / "job" / "anals" / "analysis_dec2.csv");
      ASSERT_EQ(first.size(), static_cast<std::size_t>(kAges));
      ASSERT_EQ(second.size(), static_cast<std::size_t>(kAges));
      for (int age : {40, 41}) {
        const auto& d = second[static_cast<std::size_t>(age - kFirstAge)];
        ASSERT_EQ(d.size(), 181u);
        EXPECT_EQ(d[0], 0.0) << age;  // the same number of observations
        for (int tenth = 1; tenth <= 10; ++tenth) {
          EXPECT_NEAR(d[static_cast<std::size_t>(91 + tenth - 1)], 1.0, 1e-9) << age;
          EXPECT_NEAR(d[static_cast<std::size_t>(161 + tenth - 1)], 0.1, 1e-9) << age;
        }
      }
    }
  }
}

TEST(BasePopulation, SizeMismatchSwitchesDifferencesOffAndTheAnalysisGoesOn) {
  DecileJob t(30, 2);
  t.job.options.AnalysisOptions(35) = 1;
  t.job.settings.base_files_directory = t.root.path() / "base";
  t.root.write_file("base/popn_reference.dat", "0\n31\n2020\n2021\n2020\n   0\n");
  analyse_deciles_against_base(t.job);
  EXPECT_EQ(t.out.str(),
            "base population size not the same as simulated population\n"
            "cannot calculate difference statistics\n");
  EXPECT_EQ(t.job.options.AnalysisOptions(35), 0.0);
  EXPECT_TRUE(fs::exists(t.root.path() / "job" / "anals" / "analysis_dec1.csv"));
  EXPECT_FALSE(fs::exists(t.root.path() / "job" / "anals" / "analysis_dec2.csv"));
}

TEST(BasePopulation, MissingFilesStopWithTheirLines) {
  {
    DecileJob t(3, 2);
    t.job.options.AnalysisOptions(35) = 1;
    t.job.options.AnalysisOptions(40) = 1;
    t.job.settings.base_simulation_name = "gone";
    EXPECT_EQ(fatal_lines([&] {
                BasePopulation base;
                load_base_population(t.job, base);
              }),
              (std::vector<std::string>{"unable to open file that records population bounds",
                                        "from comparison simulation"}));
    t.job.settings.base_simulation_name = "../elsewhere";
    EXPECT_EQ(fatal_lines([&] {
                BasePopulation base;
                load_base_population(t.job, base);
              }).size(),
              2u);
  }
  for (const char* header : {"0\n3\n2020\n2021\n2020\n0\n", "1\n3\n2020\n2021\n2020\n0\n"}) {
    DecileJob t(3, 2);
    t.job.options.AnalysisOptions(35) = 1;
    t.job.settings.base_files_directory = t.root.path() / "base";
    t.root.write_file("base/popn_reference.dat", header);
    const std::vector<std::string> expected =
        header[0] == '0'
            ? std::vector<std::string>{"problem in loading data for reference population",
                                       "note that comparisons between populations are only",
                                       "possible when the populations are comprised of the",
                                       "same benefit units, observed for the same years"}
            : std::vector<std::string>{
                  "problem loading base population when evaluating decile differences"};
    const std::vector<std::string> lines = fatal_lines([&] {
      BasePopulation base;
      load_base_population(t.job, base);
    });
    // Every file the base cannot read is also named, on a line after: the
    // first stream file, or every text file of the job (na first, cons last).
    ASSERT_GT(lines.size(), expected.size() + (header[0] == '0' ? 1 : 0));
    if (header[0] != '0') {
      EXPECT_EQ(lines.size(), expected.size() + 1);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin()));
    for (std::size_t k = expected.size(); k < lines.size(); ++k)
      EXPECT_EQ(lines[k].rfind("file \"" + (t.root.path() / "base").string(), 0), 0u) << lines[k];
    EXPECT_NE(lines[expected.size()].find("na."), std::string::npos);
    EXPECT_EQ(lines.back(), header[0] == '0'
                                ? "file \"" + (t.root.path() / "base" / "cons.csv").string() +
                                      "\": the file is not there"
                                : "file \"" + (t.root.path() / "base" / "na.uft").string() +
                                      "\": the file cannot be opened; the system reports: No "
                                      "such file or directory");
  }
}

namespace {

// The lines of a text file, and the file written back from lines.
std::vector<std::string> file_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

}  // namespace

// A text-form base must hold exactly the rows and years its header gives, as
// a saved population must, every value finite; a file that does not stops
// the load with the stop lines the base loader prints and then the file, the
// line or value, and what was expected. Also a longer file, which the comms
// reading accepts.
TEST(BasePopulation, TextFilesMustHoldExactlyTheHeadersRowsAndYears) {
  using Edit = void (*)(std::vector<std::string>&);
  const struct {
    const char* name;
    Edit edit;  // of w.csv, 5 lines of 2 values
    std::string problem;
  } cases[] = {
      {"short file", [](std::vector<std::string>& l) { l.pop_back(); },
       "the file holds 4 rows; expected 5, as popn_reference.dat gives"},
      {"long file", [](std::vector<std::string>& l) { l.push_back(l.back()); },
       "line 6 is row 6; expected 5 rows, as popn_reference.dat gives"},
      {"a year more", [](std::vector<std::string>& l) { l[1] += ",3"; },
       "line 2 holds 3 values; expected 2"},
      {"a year less", [](std::vector<std::string>& l) { l[2] = l[2].substr(0, l[2].find(',')); },
       "line 3 holds 1 values; expected 2"},
      {"not a number", [](std::vector<std::string>& l) { l[3] = "nan," + l[3].substr(l[3].find(',') + 1); },
       "line 4, value 1 (\"nan\"): expected a finite number"},
      {"infinite", [](std::vector<std::string>& l) { l[4] = l[4].substr(0, l[4].find(',')) + ",-inf"; },
       "line 5, value 2 (\"-inf\"): expected a finite number"},
      {"missing", nullptr, "the file is not there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecileJob t(5, 2);
    JobOptions& o = t.job.options;
    o.SimulationFrameOptions(8) = kFirstYear;
    o.SimulationFrameOptions(7) = 0;
    const fs::path base_dir = t.root.path() / "base files";
    fs::create_directories(base_dir);
    t.job.run.job_directory = base_dir;
    save_simulated_population(t.job);
    t.job.run.job_directory = t.root.path() / "job";
    t.job.settings.base_files_directory = base_dir;
    o.AnalysisOptions(35) = 1;
    {
      BasePopulation whole;
      load_base_population(t.job, whole);  // the set as saved loads
      EXPECT_EQ(whole.w(2, 2), 10.0);
    }
    const fs::path w = base_dir / "w.csv";
    if (c.edit) {
      std::vector<std::string> lines = file_lines(w);
      ASSERT_EQ(lines.size(), 5u);
      c.edit(lines);
      write_lines(w, lines);
    } else {
      fs::remove(w);
    }
    EXPECT_EQ(fatal_lines([&] {
                BasePopulation base;
                load_base_population(t.job, base);
              }),
              (std::vector<std::string>{"problem in loading data for reference population",
                                        "note that comparisons between populations are only",
                                        "possible when the populations are comprised of the",
                                        "same benefit units, observed for the same years",
                                        "file \"" + w.string() + "\": " + c.problem}));
  }
}

namespace {

// The tabulation as the steps read, without buckets: for every age a scan of
// every row and year, and walks over the whole rank order.
Array2<double> tabulate_by_full_scans(const Job& job, const DecileRanking& r) {
  const PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const int rows = s.unit_count;
  const double rate = o.SimulationFrameOptions(15);
  Array2<double> table(kAges, 181);
  for (int k = 1; k <= kAges; ++k) {
    std::vector<double> weight(rows + 1, 0.0);
    std::vector<std::vector<double>> values(rows + 1, std::vector<double>(17, 0.0));
    double sum = 0.0, largest = 0.0;
    for (int i = 1; i <= rows; ++i) {
      if (!r.in_window[i]) continue;
      for (int t : r.common_columns) {
        if (std::lround(s.age(i, t) - 20 + 1) != k) continue;
        const int year = 1980 + k + 20 - 1;  // the one cohort's year at the age
        const double f = std::pow(1.0 + rate, -(year - kFirstYear));
        const double w = o.ModelOptions(18) > 0.5 ? 1.0 / s.na(i, t) : 1.0;
        const double wealth = s.w(i, t);
        const int employed = (s.emp1(i, t) >= 0.995) + (s.emp2(i, t) >= 0.995);
        weight[i] = w;
        values[i] = {s.na(i, t),
                     s.cons(i, t) * f,
                     s.leis(i, t),
                     employed > 0 ? 1.0 : 0.0,
                     s.na(i, t) < 1.5 ? employed : 0.5 * employed,
                     s.labinc(i, t) * f,
                     0.0,
                     0.0,
                     s.prett(i, t) * f,
                     s.net(i, t) * f,
                     wealth < 0 ? -wealth * f : 0.0,
                     wealth < 0 ? 1.0 : 0.0,
                     wealth >= 0 ? wealth * f : 0.0,
                     (s.w2(i, t) - wealth) * f,
                     s.w2(i, t) * f,
                     r.ranking_income(i, 1),
                     s.Val(i, t)};
        sum += w;
        largest = std::max(largest, w);
      }
    }
    int n = 0;
    for (int i = 1; i <= rows; ++i) n += weight[i] > 0.0;
    if (!((sum / 20.0 > largest && largest > 0.1) || n > 100)) continue;
    const int m = o.ModelOptions(66) > 0.5
                      ? std::max(1, static_cast<int>(std::floor(n * o.ModelOptions(67) / 100.0)))
                      : 0;
    table(k, 1) = n - 2 * m;
    int c = 0;
    for (int u : r.rank)
      if (weight[u] > 0.0 && (++c <= m || c >= n - m + 1)) weight[u] = 0.0;
    double remaining = 0.0;
    for (int u : r.rank)
      if (weight[u] > 0.0) remaining += weight[u];
    const double T10 = remaining / 10.0;
    double sums[11][17] = {};
    double C = 0.0, W = 0.0;
    int J = 1;
    auto close = [&](int tenth, int u) {
      table(k, 171 + tenth) = r.ranking_income(u, 1);
      for (int st = 0; st < 17; ++st) table(k, 1 + 10 * st + tenth) = sums[tenth][st] / W;
    };
    for (int u : r.rank) {
      if (!(weight[u] > 0.0)) continue;
      C += weight[u];
      const int q = std::min(static_cast<int>(std::floor(C / T10)) + 1, 10);
      for (int st = 0; st < 17; ++st)
        sums[q][st] += weight[u] * values[u][static_cast<std::size_t>(st)];
      if (q > J) {
        close(J, u);
        J = q;
        W = weight[u];
      } else {
        W += weight[u];
      }
      if (C - 10.0 * T10 > -1e-5) close(J, u);
    }
  }
  return table;
}

// A population of varied rows from a fixed sequence: absent years, ages met
// twice, singles and couples, incomes, wealth and leisure of every size, and
// (with values) the lifetime values; the sequence goes on for the caller.
struct VariedRows {
  unsigned state;
  unsigned next() {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % 1000;
  }
  void fill(PopulationStore& s, int rows, int columns, bool with_values) {
    for (int row = 1; row <= rows; ++row)
      for (int col = 1; col <= columns; ++col) {
        const unsigned draw = next();
        if (draw < 80) s.age(row, col) = 0.0;                  // absent this year
        if (draw >= 80 && draw < 140) s.age(row, col) -= 0.6;  // the previous age again
        s.na(row, col) = 1 + draw % 2;
        s.net(row, col) = static_cast<double>(next()) / 7.0;
        s.cons(row, col) = static_cast<double>(next()) / 3.0;
        s.w(row, col) = static_cast<double>(next()) - 300.0;
        s.w2(row, col) = s.w(row, col) + 50.0;
        s.labinc(row, col) = static_cast<double>(next() % 17);
        s.emp2(row, col) = next() % 3 == 0 ? 1.0 : 0.0;
        s.leis(row, col) = static_cast<double>(next()) / 1000.0;
        if (with_values) s.Val(row, col) = static_cast<double>(next()) + 1.0;
      }
  }
};

}  // namespace

// Rows in and out of the data, couples weighted by 1 / na, rows seen at the
// same age in two years, trimming and a year factor: the bucketed tabulation
// gives the full scans' table bit for bit.
TEST(DecileAnalysis, BucketsGiveTheTableOfFullScansBitForBit) {
  DecileJob t(700, 12);
  JobOptions& o = t.job.options;
  o.ModelOptions(18) = 1;
  o.ModelOptions(66) = 1;
  o.ModelOptions(67) = 3;
  o.SimulationFrameOptions(15) = 0.013;
  VariedRows{12345}.fill(t.store(), 700, 12, false);
  DecileRanking ranking;
  ASSERT_TRUE(rank_for_deciles(t.job, nullptr, ranking));
  const Array2<double> bucketed = tabulate_deciles(t.job, ranking, nullptr);
  const Array2<double> scanned = tabulate_by_full_scans(t.job, ranking);
  int analysed = 0;
  for (int k = 1; k <= kAges; ++k) analysed += bucketed(k, 1) > 0.0;
  EXPECT_GT(analysed, 5);
  ASSERT_EQ(bucketed.size(), scanned.size());
  EXPECT_EQ(std::memcmp(bucketed.data(), scanned.data(), sizeof(double) * bucketed.size()), 0);
}

// The ranking incomes, the tables of the population and of the base and the
// differences at one thread and at eight: the same bytes in the files, on a
// population of varied rows (absent years, ages met twice, couples), through
// the chain from a base saved by the system's writer.
TEST(DecileAnalysis, TablesAndDifferencesAreTheSameAtOneAndEightThreads) {
  auto run = [](int threads) {
    DecileJob t(700, 6);
    JobOptions& o = t.job.options;
    o.ModelOptions(18) = 1;
    o.ModelOptions(66) = 1;
    o.ModelOptions(67) = 3;
    o.SimulationFrameOptions(15) = 0.013;
    o.SimulationFrameOptions(8) = kFirstYear;
    PopulationStore& s = t.store();
    VariedRows rows{777};
    rows.fill(s, 700, 6, true);
    auto next = [&rows]() { return rows.next(); };
    const fs::path base_dir = t.root.path() / "base files";
    fs::create_directories(base_dir);
    std::vector<double> net = s.net.to_vector(), val = s.Val.to_vector();
    for (double& x : s.net.storage()) x -= static_cast<double>(next() % 5);
    for (double& x : s.Val.storage()) x *= 0.9;
    t.job.run.job_directory = base_dir;
    save_simulated_population(t.job);
    s.net.storage().assign(net.begin(), net.end());
    s.Val.storage().assign(val.begin(), val.end());
    t.job.run.job_directory = t.root.path() / "job";
    t.job.settings.base_files_directory = base_dir;
    o.AnalysisOptions(35) = 1;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    DecileRanking ranking;
    EXPECT_TRUE(rank_for_deciles(t.job, nullptr, ranking));
    analyse_deciles_against_base(t.job);
    omp_set_num_threads(saved);
    auto bytes = [&](const char* name) {
      std::ifstream in(t.root.path() / "job" / "anals" / name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return std::vector<std::string>{
        bytes("analysis_dec1.csv"), bytes("analysis_dec2.csv"),
        std::string(reinterpret_cast<const char*>(ranking.ranking_income.data()),
                    sizeof(double) * static_cast<std::size_t>(ranking.ranking_income.size()))};
  };
  const std::vector<std::string> one = run(1);
  ASSERT_GT(one[1].size(), 1000u);
  EXPECT_TRUE(run(8) == one);
}

namespace {

// A base that holds fewer of the window's years than the simulated
// population narrows the comparison to the years both hold, and says so.
TEST(DecileAnalysis, ABaseOfFewerYearsNarrowsTheWindowAndSaysSo) {
  DecileJob t(40, 2);
  JobOptions& o = t.job.options;
  o.SimulationFrameOptions(8) = kFirstYear;
  const fs::path base_dir = t.root.path() / "base files";
  fs::create_directories(base_dir);
  PopulationStore& s = t.store();
  const int held = s.years_held;
  // The base: the first year only.
  s.years_held = 1;
  const double projected = o.SimulationFrameOptions(4);
  o.SimulationFrameOptions(4) = 1;
  t.job.run.job_directory = base_dir;
  save_simulated_population(t.job);
  s.years_held = held;
  o.SimulationFrameOptions(4) = projected;
  t.job.run.job_directory = t.root.path() / "job";
  t.job.settings.base_files_directory = base_dir;
  o.AnalysisOptions(35) = 1;
  analyse_deciles_against_base(t.job);
  const std::string first = std::to_string(kFirstYear), second = std::to_string(kFirstYear + 1);
  EXPECT_EQ(t.out.str(), "the base population holds the years " + first + " to " + first +
                             ", fewer than the decile window " + first + " to " + second + ":\n"
                             "the differences with the base cover " + first + " to " + first + " only\n");
  EXPECT_TRUE(fs::exists(t.root.path() / "job" / "anals" / "analysis_dec2.csv"));
}

}  // namespace
