// The general-equilibrium job and the elasticities job on a small root built
// from the example job by its own script: both on the innovations the base
// job stored, so that a second run gives the same bytes; and their later
// runs, which start from the population the job's first start kept.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/factor_prices_log.h"
#include "experiments/factor_prices_testing.h"
#include "experiments/experiments_root_testing.h"
#include "experiments/general_equilibrium.h"
#include "experiments/repeated_model_runs.h"
#include "innovations/innovations.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "population/kept_starting_population.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

using experiments_root_testing::first_store_difference;

struct RunOutput {
  int status = 0;
  std::string console, log;
};

RunOutput run_jobs(const TempRoot& root, int threads) {
  ScopedThreadCount scoped(threads);
  std::ostringstream out;
  std::istringstream in;
  RunOutput r;
  r.status = run_model(out, in, root.path());
  r.console = out.str();
  r.log = root.read_file("simulations/uk_equilibrium/factor_prices.dat");
  return r;
}

std::vector<double> elasticities(const std::string& console) {
  std::vector<double> values;
  for (const char* label : {" intertemporal elasticity, full-population 1 = ",
                            " intertemporal elasticity, full-population 2 = "}) {
    const std::size_t at = console.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    if (at != std::string::npos) values.push_back(std::stod(console.substr(at + std::strlen(label))));
  }
  return values;
}

// Half a unit in the 15th significant digit of a value of the log, the
// most its rounding moved it.
double logged_rounding(double logged) {
  if (logged == 0.0) return 0.0;
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(logged))) - 14);
}

// `options` go to the script after its arguments: "--light" turns the
// workplace pensions off (a third of the grid points; every trial solves).
void make_equilibrium_root(const TempRoot& root, const std::string& options = "") {
  const std::string command =
      "python3 \"" +
      (fs::path(EXAMPLES_DIR) / "uk-experiments" / "make_equilibrium_root.py").string() +
      "\" \"" MODEL_PROGRAM "\" \"" + root.path().string() + "\" " + options;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// On the example without its workplace pensions: both jobs run twice, each
// trial a solution, and nothing checked here rests on the pensions (the
// prices aimed at are computed from the root's own base population).
TEST(EquilibriumJobs, ConvergeOrStopFiniteElasticitiesAndTheSameBytesOnASecondRun) {
  TempRoot root;
  make_equilibrium_root(root, "--light");
  std::vector<double> aimed(4);
  std::istringstream(root.read_file("aggregates.txt")) >> aimed[0] >> aimed[1] >> aimed[2] >>
      aimed[3];

  const RunOutput first = run_jobs(root, 4);
  const std::vector<double> e = elasticities(first.console);
  ASSERT_EQ(e.size(), 2u) << first.console;
  for (const double x : e) EXPECT_TRUE(std::isfinite(x));

  const auto rows = factor_price_rows(first.log);
  ASSERT_GE(rows.size(), 1u);
  // Line 1: the job's own prices, and the prices the base population's
  // aggregates imply, as the script computed them from its saved population.
  EXPECT_NEAR(rows[0][1], aimed[2], 1e-12);
  EXPECT_NEAR(rows[0][4], aimed[3], 1e-12);
  EXPECT_EQ(rows[0][3], 1.0);
  if (first.status == 0) {
    // Converged within its passes: the last line is the converged trial,
    // the pass before it still had a gap beyond the tolerance, and each pass
    // moved half of the way.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LE(rows.size(), static_cast<std::size_t>(kPassesBeforeStop));
    const auto& last = rows.back();
    EXPECT_LE(std::fabs(last[2]), kFactorPriceTolerance);
    EXPECT_LE(std::fabs(last[5]), kFactorPriceTolerance);
    const auto& before = rows[rows.size() - 2];
    EXPECT_TRUE(std::fabs(before[2]) > kFactorPriceTolerance ||
                std::fabs(before[5]) > kFactorPriceTolerance);
    // The log's lines are the trials; every one but the last began a pass.
    EXPECT_NE(first.console.find("general equilibrium reached at trial " +
                                 std::to_string(rows.size()) + ", after " +
                                 std::to_string(rows.size() - 1) +
                                 (rows.size() == 2 ? " pass" : " passes") + ": interest rate "),
              std::string::npos)
        << first.console;
    // The workbook holds the same converged prices.
    const std::string sheet = root.read_file(
        "simulations/uk_equilibrium/factor_prices.xls/factor prices.csv");
    std::istringstream lines(sheet);
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(lines, line);
    std::vector<double> cells;
    std::stringstream text(line);
    for (std::string cell; std::getline(text, cell, ',');) cells.push_back(std::stod(cell));
    ASSERT_EQ(cells.size(), 7u) << sheet;
    EXPECT_EQ(cells[0], static_cast<double>(rows.size() - 1));
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cells[k + 1], last[k], 1e-12) << k;
    // Each logged value is rounded to 15 significant digits, so the next
    // trial agrees with the sum of the logged trial and half its logged gap
    // to the three roundings (half a unit in the 15th digit of each; near 1
    // that is 5e-15 apiece), and the round-off of the sum itself.
    for (std::size_t k = 1; k < rows.size(); ++k)
      for (const int price : {0, 3}) {
        const double trial = rows[k - 1][price], gap = rows[k - 1][price + 2];
        const double next = rows[k][price];
        const double bound = logged_rounding(next) + logged_rounding(trial) +
                             0.5 * logged_rounding(gap) +
                             4 * std::numeric_limits<double>::epsilon() * std::fabs(next);
        EXPECT_NEAR(next, trial + 0.5 * gap, bound) << "pass " << k << ", column " << price + 1;
      }
    EXPECT_NE(first.console.find("completed full model run of job uk_equilibrium"),
              std::string::npos);
  } else {
    EXPECT_NE(first.console.find("More than 30 iterations in solution to general equilibrium "
                                 "conditions\nSee file factor_prices.dat in job directory for a "
                                 "list of simulated trials\nThe user manual describes what the "
                                 "values in each column refer to\nPress Enter to continue, or "
                                 "close window to terminate"),
              std::string::npos)
        << first.console;
    EXPECT_GE(rows.size(), static_cast<std::size_t>(kPassesBeforeStop));
  }
  // The analyses ran on the last trial's population, which was not saved.
  const fs::path job = root.path() / "simulations" / "uk_equilibrium";
  EXPECT_TRUE(fs::exists(job / "uk_equilibrium_cal.xls"));
  EXPECT_FALSE(fs::exists(job / "popn_reference.dat"));

  const RunOutput second = run_jobs(root, 2);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(second.log, first.log);
  EXPECT_EQ(elasticities(second.console), e);
}

// The elasticities job's runs on its root (from starting_pop.dat, with
// couples, entrants and immigrants): a later run at the job's own prices,
// started from the population the first start kept, gives the first run's
// simulated population bit for bit, at one thread or eight, and a run at
// other prices in between changes nothing of that. The job's settings are
// its own again afterwards. On the example's own settings, its workplace
// pensions included: the store's pension incomes and contributions are
// compared too.
TEST(EquilibriumJobs, ALaterRunAtTheSamePricesGivesTheFirstRunBitForBit) {
  TempRoot root;
  make_equilibrium_root(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  start_run_stopwatch(run.stopwatch);
  run.job_file_name = "Job File1";
  auto job = std::make_unique<Job>(run);
  load_job(*job, run.job_file_name, kFirstLoad, false);
  subsystem_steps().grid_set_up(*job);
  job->settings.save_output_flag = 0;
  ASSERT_EQ(job->settings.start_from_cross_section, 1);
  const RepeatedRunSteps& steps = model_repeated_run_steps();

  {
    ScopedThreadCount scoped(1);
    steps.trial.solve_life_cycle(*job);
    steps.init_innovations(*job);
    keep_starting_population_for_reruns(*job);
    steps.trial.starting_population(*job);
    steps.trial.simulate_population(*job);
  }
  const PopulationStore first = job->population;
  ASSERT_GT(first.unit_count, job->kept_starting_population->store.unit_count);  // entrants

  JobOptions& o = job->options;
  const double rate = o.ExpectationOptions(1);
  o.ExpectationOptions(1) = rate + 0.005;
  rerun_on_kept_population(*job, steps);
  EXPECT_NE(first_store_difference(first, job->population), "");
  o.ExpectationOptions(1) = rate;
  for (const int threads : {8, 1}) {
    ScopedThreadCount scoped(threads);
    rerun_on_kept_population(*job, steps);
    EXPECT_EQ(first_store_difference(first, job->population), "") << threads;
    EXPECT_EQ(job->settings.start_from_cross_section, 1);
  }
  end_reruns(*job);
  EXPECT_EQ(job->settings.population_reuse_allowed, 0);
  EXPECT_FALSE(job->kept_starting_population);
}

}  // namespace
