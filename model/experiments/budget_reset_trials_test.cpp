// Budget trials of the search job of the bundled experiments root: a trial
// on the population reset from a trial at another factor against the trial
// built from starting_pop.dat.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "experiments/baseline_fiscal_aggregates.h"
#include "experiments/budget_trial.h"
#include "experiments/experiments_root_testing.h"
#include "experiments/trial_settings.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

using namespace experiments_root_testing;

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
        (!a.storage().empty() &&
         std::memcmp(w.storage().data(), a.storage().data(),
                     a.storage().size() * sizeof(typename A::value_type)) != 0))
      found = name;
  });
  if (found.empty() && want.unit_count != got.unit_count) found = "unit_count";
  return found;
}

// A trial on the population reset from a trial at another factor gives the
// trial built from starting_pop.dat bit for bit, at one thread or eight: the
// same simulated population (every store array), budget change and value
// function.
TEST(BudgetResetTrials, AResetTrialGivesTheBuiltTrialBitForBitAtOneAndEightThreads) {
  TempRoot root;
  make_experiments_root(root);
  SearchJobTrials built(root);
  EXPECT_NE(model_price_factor(*built.job, 2016, "the base"), 1.0);  // two price years
  built.trial(0.0, 1);
  const PopulationStore built_store = built.job->population;

  SearchJobTrials reused(root);
  reused.trial(0.07, 8);
  EXPECT_NE(reused.change, built.change);
  for (const int threads : {1, 8}) {
    reused.trial(0.0, threads);
    EXPECT_EQ(reused.change, built.change) << threads;
    EXPECT_EQ(reused.value, built.value) << threads;
    EXPECT_EQ(first_store_difference(built_store, reused.job->population), "") << threads;
  }
}

}  // namespace
