#pragma once
// The model run again and again under new prices: the general-equilibrium
// job and the elasticities job draw the innovations once and serve every run
// with them. Each later run fills the store anew as the job's first run did
// (from starting_pop.dat, or the saved reference population of the base
// files) before it simulates, so that the runs differ by prices alone: a
// simulation of the store as the previous simulation left it (brought back
// to the model's prices) does not start from the population the job
// started from, and on a population with couples and entrants it stops in
// the family links. The steps are the model's own unless a caller (a test,
// a benchmark) puts others in place.

#include <functional>

#include "core/job.h"
#include "experiments/experiment_trial.h"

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

// Solve, release the store, fill it anew, simulate.
void rerun_on_fresh_population(Job& job, const RepeatedRunSteps& steps);
