/*
 * Binds a trial's three steps to the model's routines and runs them in a fixed order on one Job,
 * which carries each step's results to the next.
 */
#include "experiments/experiment_trial.h"

#include "decisions/solution/solve_life_cycle_model.h"
#include "population/starting_population.h"
#include "simulation/driver/sim_population.h"

const ExperimentTrialSteps& model_trial_steps() {
  // Built on the first call and shared afterwards, so the returned reference stays valid.
  static const ExperimentTrialSteps steps{
      [](Job& job) { solve_life_cycle_model(job); },
      [](Job& job) { initialise_starting_population(job); },
      [](Job& job) { SIM_POPULATION(job); },
  };
  return steps;
}

void run_experiment_trial(Job& job, const ExperimentTrialSteps& steps) {
  steps.solve_life_cycle(job);
  steps.starting_population(job);
  steps.simulate_population(job);
}
