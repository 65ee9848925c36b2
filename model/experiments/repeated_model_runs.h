#pragma once
// The model run again and again on one population: the general-equilibrium
// job and the elasticities job draw the innovations once, fill the store
// once, and then solve and simulate under new prices on the store that the
// last simulation left, after bringing its money back from the prices of the
// saved output (SimulationFrameOptions element 8) to the model's
// (ModelOptions element 12). The steps are the model's own unless a caller
// (a test, a benchmark) puts others in place.

#include <functional>

#include "core/job.h"
#include "experiments/experiment_trial.h"

struct RepeatedRunSteps {
  ExperimentTrialSteps trial;  // solve, starting population, simulate
  std::function<void(Job&)> init_innovations;
  // SIMPOP_ADJ from element 8 to element 12, direction 1.
  std::function<void(Job&)> uprate_to_model_prices;
  // SIMPOP_ADJ from element 12 to element 8, direction -1, as a simulation
  // ends.
  std::function<void(Job&)> uprate_to_output_prices;
  std::function<bool(const Job&)> grid_solution_in_memory;
  std::function<void(Job&)> release_grid_solution;
  std::function<void(Job&)> save_and_release_innovations;  // with population_size
  std::function<void(Job&)> release_population;
};

const RepeatedRunSteps& model_repeated_run_steps();

// Solve, bring the store back to the model's prices, simulate.
void rerun_on_held_population(Job& job, const RepeatedRunSteps& steps);
