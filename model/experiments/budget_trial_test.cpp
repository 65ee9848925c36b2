#include "experiments/budget_trial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "experiments/baseline_fiscal_aggregates.h"
#include "experiments/experiments_testing.h"

namespace {

TEST(BudgetTrialLine, NumberFieldsWidenWithTheirDigits) {
  struct Case {
    double x;
    int decimals, minimum_width, extra;
    const char* text;
  };
  const Case cases[] = {
      {1.05, 4, 7, 2, " 1.0500"},           {-1.05, 4, 7, 2, "-1.0500"},
      {123.45678, 4, 7, 2, " 123.4568"},    {-5.5, 2, 9, 2, "    -5.50"},
      {-123456.784, 2, 9, 2, "-123456.78"}, {0.0, 2, 9, 2, "     0.00"},
      {0.04, 1, 7, 1, "    0.0"},           {12345.67, 1, 7, 1, "12345.7"},
      {123456.7, 1, 7, 1, "123456.7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(experiment_number_field(c.x, c.decimals, c.minimum_width, c.extra), c.text) << c.x;
  EXPECT_EQ(budget_trial_line(1.05, -5.5, 0.26),
            " adjustment factor:  1.0500 budget change:     -5.50 time:     0.3 mins.");
}

std::string last_fields(const std::string& row) { return row.substr(row.find(',') + 1); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(BudgetStatsFile, RowsAreAppendedAndAnExactZeroIsWrittenAsZero) {
  TempRoot root;
  const auto file = root.path() / "bb_stats.csv";
  // The number forms are the shared CSV cell forms, 5 and 10 digits.
  append_budget_stats_row(file, 0.5, 1.05, -5.5, 0.0);
  append_budget_stats_row(file, 1.25, 0.95, 0.0, 3.25e-4);  // a second search goes on
  EXPECT_EQ(root.read_file("bb_stats.csv"), "0.50,1.05,-5.5,0\n1.25,0.950,0,3.25E-04\n");
}

// Stand-in model steps: the store already holds the population a
// simulation would leave (in the prices of SimulationFrameOptions element 8).
struct RecordedSteps {
  std::vector<std::string> calls;
  ExperimentTrialSteps steps() {
    return {[this](Job&) { calls.push_back("solve"); }, [this](Job&) { calls.push_back("start"); },
            [this](Job&) { calls.push_back("simulate"); }};
  }
};

void cohort_window(Job& job, double rate, double adults_explicit) {
  job.options.ModelOptions(72) = 0;
  job.options.ModelOptions(73) = 1990;
  job.options.ModelOptions(75) = rate;
  job.options.ModelOptions(18) = adults_explicit;
}

// The base population is the trial's own population, saved by the writer in
// the prices of 2016 while the model's are those of 2015: in one price basis
// the budget change is exactly 0 (stream form) or 0 to the digits of the text.
TEST(BudgetTrial, ABaseEqualToTheTrialsOwnPopulationGivesNoBudgetChange) {
  for (const double form : {1.0, 0.0}) {
    for (const bool optional_arrays : {true, false}) {
      BudgetTestPopulation t(optional_arrays);
      start_run_stopwatch(t.run.stopwatch);
      cohort_window(t.job, 0.25, 1);
      t.save_as_base(form);
      double baseline = 0, change = -1, value = -1;
      read_baseline_fiscal_aggregates(t.job, baseline);
      RecordedSteps recorded;
      evaluate_budget_trial(t.job, baseline, 0.02, change, value, recorded.steps());
      if (form > 0.5)
        EXPECT_EQ(change, 0.0) << optional_arrays;
      else
        EXPECT_NEAR(change, 0.0, 1e-9 * std::fabs(baseline)) << optional_arrays;
      EXPECT_EQ(recorded.calls, (std::vector<std::string>{"solve", "start", "simulate"}));
      // The measure itself: the hand sum of the cohort of 1990, cpinc and the
      // indirect taxes counting only when the store holds them.
      double sum = 0;
      for (const auto& [row, column] :
           std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}})
        sum += std::pow(1.25, -3 - column) * t.contribution(row, column) / (row == 1 ? 2 : 1);
      const double measure = simulated_budget_measure(t.job, trial_budget_window(t.job));
      EXPECT_NEAR(measure, sum / 6, 1e-12 * std::fabs(measure));
      EXPECT_EQ(measure, baseline + change);
    }
  }
}

TEST(BudgetTrial, TheFactorGoesIntoTheInstrumentOfModelOptions74) {
  const std::pair<double, int> cases[] = {{0.5, 66}, {1.4, 66}, {1.5, 67}, {0.4, 67}};
  for (const auto& [element74, instrument] : cases) {
    BudgetTestPopulation t(false);
    start_run_stopwatch(t.run.stopwatch);
    cohort_window(t.job, 0, 0);
    t.job.options.ModelOptions(74) = element74;
    t.job.options.PolicyParameters(66) = 9;
    t.job.options.PolicyParameters(67) = 9;
    double change = 0, value = 0;
    RecordedSteps recorded;
    evaluate_budget_trial(t.job, 0.0, 1.05, change, value, recorded.steps());
    EXPECT_EQ(t.job.options.PolicyParameters(instrument), 1.05) << element74;
    EXPECT_EQ(t.job.options.PolicyParameters(66 + 67 - instrument), 9) << element74;
    // The row and the console line of the trial.
    const auto rows = lines_of(t.root.read_file("bb_stats.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(last_fields(rows[0]).substr(0, 5), "1.05,");
    EXPECT_NE(t.out.str().find(budget_trial_line(1.05, change, t.run.stopwatch.total_minutes)),
              std::string::npos);
  }
}

// The store's column 2 is the first simulated year, 2015: a cohort's value
// function is taken where it reaches the first age of the life course, or in
// 2015 when that is earlier; its birth year is counted from that column.
TEST(BudgetTrial, TheValueFunctionOfTheCohortCountsFromTheReferencePeriod) {
  struct Case {
    double first_age, mode;
    std::vector<std::pair<int, int>> rows;  // (row, column) averaged
  };
  const Case cases[] = {
      {20, 0, {{1, 2}}},          // 1990 + 20 = 2010: column 2, row 2 not yet present
      {26, 0, {{1, 3}, {2, 3}}},  // 2016: column 3
      {26, 1, {}},                // cross-section: 0
  };
  for (const Case& c : cases) {
    BudgetTestPopulation t(false);
    start_run_stopwatch(t.run.stopwatch);
    cohort_window(t.job, 0, 0);
    t.job.options.ModelOptions(6) = c.first_age;
    t.job.options.ModelOptions(72) = c.mode;
    t.job.options.ModelOptions(73) = c.mode > 0.5 ? 2016 : 1990;
    double expected = 0;
    for (const auto& [row, column] : c.rows) expected += t.store().Val(row, column);
    if (!c.rows.empty()) expected /= static_cast<double>(c.rows.size());
    double change = 0, value = -1;
    RecordedSteps recorded;
    evaluate_budget_trial(t.job, 0.0, 0.5, change, value, recorded.steps());
    EXPECT_EQ(value, expected) << c.first_age;
    if (c.mode > 0.5) {  // the value function 0 is written "0"
      const std::string row = lines_of(t.root.read_file("bb_stats.csv"))[0];
      EXPECT_EQ(row.substr(row.rfind(',')), ",0");
    }
  }
}

TEST(BudgetTrial, WindowsAndYearsTheStoreDoesNotHoldStop) {
  struct Case {
    double mode, element73, first_age;
    const char* first_line;
  };
  const Case cases[] = {
      {1, 2020, 20,
       "the budget year 2020 (ModelOptions element 73) is not a year held by the "
       "simulated population"},
      {0, 1970, 20, "no observation of the simulated population lies in the budget window"},
      {0, 1990, 40,
       "the cohort born in 1990 (ModelOptions element 73) reaches the first age of "
       "the life course in 2030, which the simulated population does not hold"},
  };
  for (const Case& c : cases) {
    BudgetTestPopulation t(false);
    cohort_window(t.job, 0, 0);
    t.job.options.ModelOptions(72) = c.mode;
    t.job.options.ModelOptions(73) = c.element73;
    t.job.options.ModelOptions(6) = c.first_age;
    double change = 0, value = 0;
    RecordedSteps recorded;
    const auto lines = stop_lines(
        [&] { evaluate_budget_trial(t.job, 0.0, 0.5, change, value, recorded.steps()); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first_line);
  }
}

}  // namespace
