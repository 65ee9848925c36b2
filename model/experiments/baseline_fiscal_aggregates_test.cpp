/*
 * Checks the baseline against sums worked out by hand, then checks the stops. Each case saves a
 * small test population as the base, sets the window options, and calls the reader on the same
 * job. The failing cases either damage one saved file or choose a window the population cannot
 * fill, and compare the lines of the stop.
 */
#include "experiments/baseline_fiscal_aggregates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "experiments/experiments_testing.h"

namespace fs = std::filesystem;

namespace {

// Both count from 1; column 1 is 2014, so a column is the year less 2013.
struct Observation {
  int row, column;
};

// Element 72 selects the mode and gives element 73 its meaning: a birth year for a cohort, a
// budget year otherwise.
void set_window(Job& job, bool cohort, double rate, double adults_explicit) {
  JobOptions& o = job.options;
  o.ModelOptions(72) = cohort ? 0 : 1;
  o.ModelOptions(73) = cohort ? 1990 : 2016;
  o.ModelOptions(75) = rate;
  o.ModelOptions(18) = adults_explicit;
}

// Cohort 1990 from 2014 to 2017 (its first age, 20, reached in 2010: column
// -3) or every cohort of 1950 to 1990 in 2016 (column 3, undiscounted).
TEST(BaselineFiscalAggregates, HandSumsOverAPopulationTheWriterSaved) {
  struct Case {
    double storage_form;
    bool optional_arrays, cohort;
    double rate, adults_explicit;
  };
  // Both storage forms run with and without the optional files. The 0.5 for explicit adults lies
  // exactly on the limit, and since the test is "greater than", it counts as not explicit.
  const Case cases[] = {
      {0, true, true, 0.0, 1},   {1, true, true, 0.25, 1},   {0, true, false, 0.25, 1},
      {1, true, false, 0.0, 0},  {1, true, true, 0.25, 0.5}, {0, false, true, 0.25, 1},
      {1, false, false, 0.0, 1},
  };
  for (const Case& c : cases) {
    BudgetTestPopulation t(c.optional_arrays);
    t.save_as_base(c.storage_form);
    set_window(t.job, c.cohort, c.rate, c.adults_explicit);
    // Written out by hand so that the expected mean does not depend on the selection code: row 2
    // enters the cohort window only from column 3, and row 3 counts only in the budget-year case.
    const std::vector<Observation> counted =
        c.cohort ? std::vector<Observation>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}
                 : std::vector<Observation>{{1, 3}, {2, 3}, {3, 3}};
    double sum = 0;
    for (const Observation& obs : counted) {
      // Discounts back to column -3. At a rate of 0.25, column 1 is four years on and weighs
      // 1.25^-4 = 0.4096.
      const double weight = c.cohort ? std::pow(1 + c.rate, -3 - obs.column) : 1.0;
      // Row 1 is the couple: its contribution is halved when adults are explicit, and left whole
      // otherwise.
      const double adults = c.adults_explicit > 0.5 && obs.row == 1 ? 2.0 : 1.0;
      sum += weight * t.contribution(obs.row, obs.column) / adults;
    }
    double baseline = -1;
    read_baseline_fiscal_aggregates(t.job, baseline);
    const double expected = sum / static_cast<double>(counted.size());
    EXPECT_NEAR(baseline, expected, 1e-12 * std::fabs(expected))
        << "form " << c.storage_form << " optional " << c.optional_arrays << " cohort " << c.cohort
        << " rate " << c.rate << " adults " << c.adults_explicit;
    EXPECT_EQ(t.job.settings.loaded_reference_year, 2016);
    EXPECT_EQ(t.job.settings.loaded_cross_section_year, 2030);
    EXPECT_EQ(t.out.str(), "");  // absent optional files pass without a word
  }
}

// Eight bytes are the size of one double, enough to leave a stream file short; a text file loses
// its last characters.
void truncate(const fs::path& path) { fs::resize_file(path, fs::file_size(path) - 8); }
// Gives the library call, which returns a bool, the plain signature that the `damage` pointer
// needs.
void remove(const fs::path& path) { fs::remove(path); }

TEST(BaselineFiscalAggregates, BrokenBasePopulationsStop) {
  struct Case {
    double storage_form;
    const char* file;
    void (*damage)(const fs::path&);
    const char* line;
  };
  // The same damage gives different lines in the two forms, so each case fixes its form. The cpinc
  // case shows that an optional stream file may be absent but not cut short.
  const Case cases[] = {
      {0, "na.csv", remove, "Error in loading population characteristics"},
      {0, "taxagg.csv", truncate, "Error in loading population characteristics"},
      {1, "nic.uft", remove, "error opening file to write simulated output"},
      {1, "age.uft", truncate, "insufficient data in saved file"},
      {1, "cpinc.uft", truncate, "insufficient data in saved file"},
      {1, "popn_reference.dat", remove,
       "unable to open file that records reference population bounds"},
  };
  for (const Case& c : cases) {
    BudgetTestPopulation t(true);
    t.save_as_base(c.storage_form);
    set_window(t.job, true, 0, 1);
    // Comes after the save and before the read, so the named file is the only thing wrong with the
    // population.
    c.damage(t.dir() / c.file);
    double baseline = 0;
    const std::vector<std::string> lines =
        stop_lines([&] { read_baseline_fiscal_aggregates(t.job, baseline); });
    ASSERT_FALSE(lines.empty()) << c.file;
    EXPECT_EQ(lines.front(), c.line) << c.file;
  }
}

// A window without a counted observation, or a budget year the base does not
// hold, would give 0/0 or read outside the files.
TEST(BaselineFiscalAggregates, EmptyWindowsAndYearsNotHeldStopNamingTheWindowOptions) {
  struct Case {
    double mode, element73;
    const char* first_line;
  };
  // The budget year 2020 would be column 7, beyond the columns saved. Only the start of the line
  // is given, because the directory that follows differs from run to run.
  const Case cases[] = {
      {0, 1970, "no observation of the base population in "},
      {1, 2020,
       "the budget year 2020 (ModelOptions element 73) is not a year held by the base "
       "population in "},
  };
  for (const Case& c : cases) {
    BudgetTestPopulation t(false);
    t.save_as_base(1);
    t.job.options.ModelOptions(72) = c.mode;
    t.job.options.ModelOptions(73) = c.element73;
    double baseline = 0;
    const auto lines = stop_lines([&] { read_baseline_fiscal_aggregates(t.job, baseline); });
    // Asserted, not expected, because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(c.first_line, 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("ModelOptions element 72 = "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("SimulationFrameOptions elements 10 and 11 = 1990 and 1950"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(t.job.settings.loaded_reference_year, 2016);  // read before the window
  }
}

}  // namespace
