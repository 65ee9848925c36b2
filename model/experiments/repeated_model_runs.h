#pragma once
// The model run again and again under new prices: the general-equilibrium
// job and the elasticities job draw the innovations once and serve every run
// with them. The job's first start keeps the population it built (with the
// innovations and the run-wide years as the build left them,
// population/kept_starting_population.h), and every later run starts from
// that copy, so that the runs differ by prices alone. Neither a simulation of
// the store as the previous simulation left it (it stops on a population with
// couples and entrants in the family links) nor a build anew on the state the
// previous simulation left (its innovations rescaled and redrawn in place,
// its evolving cross-section year moved to the last year, so that no
// immigrant is projected again) starts from the population the job started
// from. The steps are the model's own unless a caller (a test, a benchmark)
// puts others in place.

#include <functional>

#include "core/job.h"
#include "experiments/experiment_trial.h"
#include "population/kept_starting_population.h"

struct RepeatedRunSteps {
  ExperimentTrialSteps trial;  // solve, starting population, simulate
  std::function<void(Job&)> init_innovations;
  // SIMPOP_ADJ from ModelOptions element 12 to SimulationFrameOptions
  // element 8, direction -1, as a simulation ends.
  std::function<void(Job&)> uprate_to_output_prices;
  std::function<bool(const Job&)> grid_solution_in_memory;
  std::function<void(Job&)> release_grid_solution;
  std::function<void(Job&)> save_and_release_innovations;  // with population_size
  std::function<void(Job&)> release_population;
};

const RepeatedRunSteps& model_repeated_run_steps();

// Solve, put the kept starting population back in the store (the starting
// step on its reuse road), simulate. The job's first start keeps the copy
// (keep_starting_population_for_reruns before it, end_reruns after the last
// run: population/kept_starting_population.h).
void rerun_on_kept_population(Job& job, const RepeatedRunSteps& steps);
