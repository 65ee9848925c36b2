// The budget-balance search as a job of the bundled experiments root, built
// by its own script from the example job: the base job's saved population
// (in the prices of 2016, the model's being those of 2015) and stored draws
// sit in the base files, the search starts 0.17 away from the base job's
// tax-rate shift of 0 and must come back to it; the base job runs after it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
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

TEST(BudgetSearchJob, TheSearchBracketsAndReturnsToTheBaseValueThenTheNextJobRuns) {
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
  // The last two trials bracket the base value within the tolerance's
  // absolute floor (1e-6 about a zero at 0): every trial starts from the
  // population as it was built, so the budget change is the one of the base
  // job's own simulation there.
  const auto& b = rows[rows.size() - 1];
  const auto& c = rows[rows.size() - 2];
  EXPECT_LT(std::fabs(b[1]), 2e-6);
  EXPECT_LT(std::fabs(c[1]), 2e-6);
  EXPECT_LE(b[2] * c[2], 0);

  // The result, the midpoint of the two, prints as 0 with four decimals.
  EXPECT_TRUE(text.find(" adjustment factor:  0.0000 value function: ") != std::string::npos ||
              text.find(" adjustment factor: -0.0000 value function: ") != std::string::npos)
      << text;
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

struct SearchJobTrials {
  explicit SearchJobTrials(const TempRoot& root) : run(out, in, root.path()) {
    start_run_stopwatch(run.stopwatch);
    run.job_file_name = "Job File1";
    job = std::make_unique<Job>(run);
    load_job(*job, run.job_file_name, kFirstLoad, false);
    subsystem_steps().grid_set_up(*job);
    read_baseline_fiscal_aggregates(*job, baseline);
    keep_solution_and_population(*job);
    make_trials_quiet(*job);
    init_simulation_innovations(*job);
  }
  // One trial at `threads` threads; the next one resets the population.
  void trial(double factor, int threads) {
    ScopedThreadCount scoped(threads);
    evaluate_budget_trial(*job, baseline, factor, change, value);
    reuse_population_from_now_on(*job);
  }

  std::ostringstream out;
  std::istringstream in;
  ::Run run;
  std::unique_ptr<Job> job;
  double baseline = 0, change = -1, value = 0;
};

// Names the first store array in which `got` differs from `want` in one bit.
std::string first_store_difference(const PopulationStore& want, const PopulationStore& got) {
  std::vector<std::pair<std::string, const void*>> wanted;
  for_each_store_array(want, [&](const char* name, const auto& a) {
    wanted.emplace_back(name, &a);
  });
  std::string found;
  std::size_t k = 0;
  for_each_store_array(got, [&](const char* name, const auto& a) {
    using A = std::decay_t<decltype(a)>;
    const A& w = *static_cast<const A*>(wanted[k++].second);
    if (!found.empty()) return;
    if (w.present() != a.present() || w.storage().size() != a.storage().size() ||
        std::memcmp(w.storage().data(), a.storage().data(),
                    a.storage().size() * sizeof(typename A::value_type)) != 0)
      found = name;
  });
  if (found.empty() && want.unit_count != got.unit_count) found = "unit_count";
  return found;
}

// A trial on the population reset from a trial at another factor gives the
// trial built from starting_pop.dat bit for bit, at one thread or eight: the
// same simulated population (every store array), budget change and value
// function. At the base job's own value, on the stored draws the base job
// used, the simulated population is the base population, so the change is 0
// there.
TEST(BudgetSearchJob, AResetTrialGivesTheBuiltTrialBitForBitAtOneAndEightThreads) {
  TempRoot root;
  make_experiments_root(root);
  SearchJobTrials built(root);
  EXPECT_NE(model_price_factor(*built.job, 2016, "the base"), 1.0);  // two price years
  built.trial(0.0, 1);
  const PopulationStore built_store = built.job->population;
  // The base was saved in the prices of 2016 and is read back in the model's:
  // the two sums of the same amounts differ by the rounding of that price
  // factor, far below a penny.
  EXPECT_NEAR(built.change, 0.0, 1e-9);

  SearchJobTrials reused(root);
  reused.trial(0.07, 8);
  EXPECT_GT(reused.change, 1.0);
  for (const int threads : {1, 8}) {
    reused.trial(0.0, threads);
    EXPECT_EQ(reused.change, built.change) << threads;
    EXPECT_EQ(reused.value, built.value) << threads;
    EXPECT_EQ(first_store_difference(built_store, reused.job->population), "") << threads;
  }
}

}  // namespace
