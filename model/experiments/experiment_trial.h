#pragma once
// One trial of a policy experiment: the model run from end to end under the
// option values the experiment has just written. The three steps are the
// model's own unless a caller (a test, a benchmark) puts others in place.
//
// What a trial keeps from the one before it is decided by the run-wide
// settings the experiment sets (experiments/trial_settings.h): with one grid
// slice the solution stays in memory for the simulation, which frees it; with
// population reuse allowed and the from-data flag at 0 the starting
// population resets the store the previous trial left instead of building it
// again; the innovations, drawn once by the experiment, serve every trial.

#include <functional>

#include "core/job.h"

struct ExperimentTrialSteps {
  std::function<void(Job&)> solve_life_cycle;     // solve_life_cycle_model
  std::function<void(Job&)> starting_population;  // initialise_starting_population
  std::function<void(Job&)> simulate_population;  // SIM_POPULATION
};

// The model's own steps.
const ExperimentTrialSteps& model_trial_steps();

// Solve, fill or reset the population store, simulate, in this order. The
// store then holds the trial's population in the prices of
// SimulationFrameOptions element 8.
void run_experiment_trial(Job& job, const ExperimentTrialSteps& steps);
