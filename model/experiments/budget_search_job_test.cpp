// The budget-balance search as a job of the bundled experiments root, built
// by its own script from the example job: the base job's saved population
// (in the prices of 2016, the model's being those of 2015) and stored draws
// sit in the base files, the search starts 0.17 away from the base job's
// tax-rate shift of 0 and must come back to it; the base job runs after it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/baseline_fiscal_aggregates.h"
#include "experiments/budget_trial.h"
#include "experiments/trial_settings.h"
#include "innovations/innovations.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif
#ifndef MODEL_PROGRAM
#error "MODEL_PROGRAM must name the model program"
#endif

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<double>> csv_rows(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

void make_experiments_root(const TempRoot& root) {
  const std::string command =
      "python3 \"" +
      (fs::path(EXAMPLES_DIR) / "uk-experiments" / "make_experiments_root.py").string() +
      "\" \"" MODEL_PROGRAM "\" \"" + root.path().string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_TRUE(fs::exists(root.path() / "base_files/uk/popn_reference.dat"));
}

TEST(BudgetSearchJob, TheSearchBracketsAndClosesOnASignChangeThenTheNextJobRuns) {
  TempRoot root;
  make_experiments_root(root);

  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  const std::string text = out.str();

  const auto rows = csv_rows(root.path() / "simulations/uk_budget_search/bb_stats.csv");
  ASSERT_GE(rows.size(), 5u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 4u);
  // The first pair, 0.07 and 0.27, raises more tax than the base: the pair
  // moves down by 0.05 until the lower change is 0 or less.
  EXPECT_NEAR(rows[0][1], 0.07, 1e-12);
  EXPECT_NEAR(rows[1][1], 0.27, 1e-12);
  EXPECT_GT(rows[0][2], 0);
  EXPECT_NEAR(rows[2][1], 0.02, 1e-12);
  EXPECT_NEAR(rows[3][1], -0.03, 1e-12);
  EXPECT_LT(rows[3][2], 0);
  // The last two trials close on a sign change of the budget change inside
  // the bracket. The base value is one zero (the trials test below shows the
  // change is 0 there); single units' choices flip as the rates move, so the
  // budget change of a cohort of a realistic population is not monotone in
  // small steps and the refinement may close on another sign change of the
  // bracket.
  const auto& b = rows[rows.size() - 1];
  const auto& c = rows[rows.size() - 2];
  EXPECT_LT(std::fabs(b[1] - c[1]), 1e-3);
  for (const double factor : {b[1], c[1]}) {
    EXPECT_GE(factor, -0.03);
    EXPECT_LE(factor, 0.02);
  }
  EXPECT_LE(b[2] * c[2], 0);

  EXPECT_NE(text.find(" adjustment factor: "), std::string::npos) << text;
  EXPECT_NE(text.find(" budget search complete\ncompleted full model run of job uk_budget_search"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("no bracket"), std::string::npos);
  // Quiet trials: no progress lines, no grids, no saved population.
  const std::string search = text.substr(0, text.find("Running job uk_example"));
  EXPECT_EQ(search.find("completed full grid calculation"), std::string::npos);
  EXPECT_FALSE(fs::exists(root.path() / "simulations/uk_budget_search/popn_reference.dat"));
  EXPECT_FALSE(fs::exists(root.path() / "simulations/uk_budget_search/grids/1.dat"));
  EXPECT_TRUE(fs::exists(root.path() / "simulations/uk_example/grids/1.dat"));
  EXPECT_NE(text.find("completed full model run of job uk_example"), std::string::npos) << text;
}

// Trials of the search job at the base job's own value, on the stored draws
// the base job used: the simulated population is the base population, so
// the budget change is 0 whether the population was built from
// starting_pop.dat or reset from the previous trial's, at one thread or eight.
TEST(BudgetSearchJob, TrialsAtTheBaseValueGiveNoChangeBuiltOrReusedAtOneAndEightThreads) {
  TempRoot root;
  make_experiments_root(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  start_run_stopwatch(run.stopwatch);
  run.job_file_name = "Job File1";
  Job job(run);
  load_job(job, run.job_file_name, kFirstLoad, false);
  subsystem_steps().grid_set_up(job);
  double baseline = 0;
  read_baseline_fiscal_aggregates(job, baseline);
  EXPECT_NE(model_price_factor(job, 2016, "the base"), 1.0);  // two price years
  keep_solution_and_population(job);
  make_trials_quiet(job);
  init_simulation_innovations(job);
  struct Trial {
    int threads;
    double change = -1, value = 0;
  };
  Trial trials[] = {{1}, {1}, {8}};
  for (Trial& t : trials) {
    ScopedThreadCount threads(t.threads);
    evaluate_budget_trial(job, baseline, 0.0, t.change, t.value);
    reuse_population_from_now_on(job);
  }
  // The base was saved in the prices of 2016 and is read back in the model's:
  // the two sums of the same amounts differ by the rounding of that price
  // factor, far below a penny.
  EXPECT_NEAR(trials[0].change, 0.0, 1e-9);
  for (const Trial& t : trials) {
    EXPECT_EQ(t.change, trials[0].change) << t.threads;
    EXPECT_EQ(t.value, trials[0].value) << t.threads;
  }
}

}  // namespace
