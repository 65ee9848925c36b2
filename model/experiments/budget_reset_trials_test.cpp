// Budget trials of the search job of the bundled experiments root: a trial
// on the population reset from a trial at another factor against the trial
// built from starting_pop.dat, and the state every trial starts from.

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
#include "experiments/experiment_trial.h"
#include "experiments/experiments_root_testing.h"
#include "experiments/trial_settings.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

using namespace experiments_root_testing;

// What a trial's simulation starts from: the store and the innovations as the
// starting population leaves them, with the cohort education counts and the
// run-wide years it writes.
struct TrialStart {
  PopulationStore store;
  Innovations innovations;
  Array2<std::int32_t> cohort_education_counts;
  int reference_cross_section_year = 0, loaded_cross_section_year = 0;
  int demographic_projection_start_year = 0, evolving_cross_section_year = 0;
};

TrialStart trial_start_of(const Job& job) {
  const JobSettings& js = job.settings;
  return {job.population, job.innovations, job.cohort_education_counts,
          js.reference_cross_section_year, js.loaded_cross_section_year,
          js.demographic_projection_start_year, js.evolving_cross_section_year};
}

// The model's trial steps, noting the state each simulation starts from.
ExperimentTrialSteps noting_trial_starts(std::vector<TrialStart>& starts) {
  ExperimentTrialSteps steps = model_trial_steps();
  const auto build_or_reset = steps.starting_population;
  steps.starting_population = [build_or_reset, &starts](Job& job) {
    build_or_reset(job);
    starts.push_back(trial_start_of(job));
  };
  return steps;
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
    evaluate_budget_trial(*job, baseline, factor, change, value, steps);
    reuse_population_from_now_on(*job);
  }

  std::ostringstream out;
  std::istringstream in;
  ::Run run;
  std::unique_ptr<Job> job;
  double baseline = 0, change = -1, value = 0;
  std::vector<TrialStart> starts;
  const ExperimentTrialSteps steps = noting_trial_starts(starts);
};

template <class A>
bool same_bits(const A& want, const A& got) {
  return want.storage().size() == got.storage().size() &&
         (got.storage().empty() ||
          std::memcmp(want.storage().data(), got.storage().data(),
                      got.storage().size() * sizeof(got.storage().front())) == 0);
}

// Names the first innovation array in which `got` differs from `want` in
// one bit (or in being allocated).
std::string first_innovations_difference(const Innovations& want, const Innovations& got) {
  if (want.allocated != got.allocated) return "allocated";
  if (want.saved_health_draws.has_value() != got.saved_health_draws.has_value() ||
      (want.saved_health_draws && !same_bits(*want.saved_health_draws, *got.saved_health_draws)))
    return "saved_health_draws";
  const std::vector<std::pair<const char*, bool>> arrays = {
      {"wage_shocks", same_bits(want.wage_shocks, got.wage_shocks)},
      {"second_wage_shocks", same_bits(want.second_wage_shocks, got.second_wage_shocks)},
      {"pension_rate_category_draws",
       same_bits(want.pension_rate_category_draws, got.pension_rate_category_draws)},
      {"labour_status_draws", same_bits(want.labour_status_draws, got.labour_status_draws)},
      {"pension_contribution_draws",
       same_bits(want.pension_contribution_draws, got.pension_contribution_draws)},
      {"family_event_draws", same_bits(want.family_event_draws, got.family_event_draws)},
      {"risky_return_shocks", same_bits(want.risky_return_shocks, got.risky_return_shocks)},
      {"education_draws", same_bits(want.education_draws, got.education_draws)},
      {"individual_effect_shocks",
       same_bits(want.individual_effect_shocks, got.individual_effect_shocks)},
      {"health_draws", same_bits(want.health_draws, got.health_draws)},
      {"take_up_draws", same_bits(want.take_up_draws, got.take_up_draws)},
      {"home_ownership_draws", same_bits(want.home_ownership_draws, got.home_ownership_draws)},
      {"mortgage_draws", same_bits(want.mortgage_draws, got.mortgage_draws)},
      {"migration_draws", same_bits(want.migration_draws, got.migration_draws)},
      {"immigration_projection_draws",
       same_bits(want.immigration_projection_draws, got.immigration_projection_draws)},
      {"adults_by_age", same_bits(want.adults_by_age, got.adults_by_age)},
      {"children_by_age", same_bits(want.children_by_age, got.children_by_age)},
      {"disabled_children_by_age",
       same_bits(want.disabled_children_by_age, got.disabled_children_by_age)},
      {"education_age_bound_1", same_bits(want.education_age_bound_1, got.education_age_bound_1)},
      {"education_age_bound_2", same_bits(want.education_age_bound_2, got.education_age_bound_2)},
      {"health_state_by_age", same_bits(want.health_state_by_age, got.health_state_by_age)},
      {"disability_age_mark", same_bits(want.disability_age_mark, got.disability_age_mark)},
      {"carer_status_by_age", same_bits(want.carer_status_by_age, got.carer_status_by_age)},
  };
  for (const auto& [name, same] : arrays)
    if (!same) return name;
  return "";
}


// Names what differs between two trial starts, or "" when nothing does.
std::string first_start_difference(const TrialStart& want, const TrialStart& got) {
  std::string d = first_store_difference(want.store, got.store);
  if (d.empty()) d = first_innovations_difference(want.innovations, got.innovations);
  if (d.empty() && !same_bits(want.cohort_education_counts, got.cohort_education_counts))
    d = "cohort_education_counts";
  if (d.empty() && (want.reference_cross_section_year != got.reference_cross_section_year ||
                    want.loaded_cross_section_year != got.loaded_cross_section_year ||
                    want.demographic_projection_start_year !=
                        got.demographic_projection_start_year ||
                    want.evolving_cross_section_year != got.evolving_cross_section_year))
    d = "the run-wide years";
  return d;
}

// A trial on the population reset from a trial at another factor gives the
// trial built from starting_pop.dat bit for bit, at one thread or eight: the
// same simulated population (every store array), budget change and value
// function. Every trial's simulation starts from the same store, innovations
// and years, whether built (at either factor) or reset, so trials differ by
// the factor alone. The base population was simulated on the draws the
// search job reads (stored exactly), so the trial at the base job's factor
// gives it back: a budget change of exactly 0.
TEST(BudgetResetTrials, AResetTrialGivesTheBuiltTrialBitForBitAtOneAndEightThreads) {
  TempRoot root;
  make_experiments_root(root);
  SearchJobTrials built(root);
  EXPECT_NE(model_price_factor(*built.job, 2016, "the base"), 1.0);  // two price years
  built.trial(0.0, 1);
  const PopulationStore built_store = built.job->population;
  EXPECT_EQ(built.change, 0.0);

  SearchJobTrials reused(root);
  reused.trial(0.07, 8);
  EXPECT_NE(reused.change, built.change);
  for (const int threads : {1, 8}) {
    reused.trial(0.0, threads);
    EXPECT_EQ(reused.change, built.change) << threads;
    EXPECT_EQ(reused.value, built.value) << threads;
    EXPECT_EQ(first_store_difference(built_store, reused.job->population), "") << threads;
  }
  reused.trial(-0.03, 8);
  EXPECT_LT(reused.change, 0.0);

  ASSERT_EQ(built.starts.size(), 1u);
  ASSERT_EQ(reused.starts.size(), 4u);
  const TrialStart& first = built.starts[0];
  EXPECT_TRUE(first.innovations.allocated);
  EXPECT_GT(first.store.unit_count, 0);
  for (std::size_t k = 0; k < reused.starts.size(); ++k)
    EXPECT_EQ(first_start_difference(first, reused.starts[k]), "") << "trial " << k + 1;
}

}  // namespace

namespace {

// The same on the example's own settings, international migration and
// part-time work on: immigrants admitted by income quintiles and every row
// created after them, the households matched to the starting records by the
// run's clock-seeded generator and the kept copy that later trials start
// from still give the base population at the base factor, built or reset
// after a trial at another factor, at one thread or eight.
TEST(BudgetResetTrials, OnTheExamplesOwnSettingsTheTrialAtTheBaseFactorGivesTheBase) {
  TempRoot root;
  make_experiments_root(root, "--example-settings");
  SearchJobTrials built(root);
  ASSERT_GT(built.job->options.EconomyOptions(66), 0.5);
  ASSERT_GT(built.job->options.EmploymentOptions(2), 0.5);
  built.trial(0.0, 1);
  EXPECT_EQ(built.change, 0.0);
  const PopulationStore built_store = built.job->population;

  SearchJobTrials reused(root);
  reused.trial(0.07, 8);
  EXPECT_NE(reused.change, 0.0);
  EXPECT_NE(reused.job->population.unit_count, 0);
  for (const int threads : {8, 1}) {
    reused.trial(0.0, threads);
    EXPECT_EQ(reused.change, 0.0) << threads;
    EXPECT_EQ(reused.value, built.value) << threads;
    EXPECT_EQ(first_store_difference(built_store, reused.job->population), "") << threads;
  }
  for (std::size_t k = 0; k < reused.starts.size(); ++k)
    EXPECT_EQ(first_start_difference(built.starts[0], reused.starts[k]), "") << "trial " << k + 1;
}

}  // namespace
