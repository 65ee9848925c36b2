/*
 * Binds the repeated-run steps to the model's own routines and performs one rerun with them. Each
 * step takes the job as its argument, so the one shared table holds no state of a run.
 */
#include "experiments/repeated_model_runs.h"

#include "core/nint.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "innovations/innovations.h"
#include "population/population_store.h"
#include "population/simpop_adj.h"
#include "population/starting_population.h"

const RepeatedRunSteps& model_repeated_run_steps() {
  static const RepeatedRunSteps steps{
      model_trial_steps(),
      [](Job& job) { init_simulation_innovations(job); },
      [](Job& job) {
        const JobOptions& o = job.options;
        SIMPOP_ADJ(job, job_starting_population_services(job).uprating, nint(o.ModelOptions(12)),
                   nint(o.SimulationFrameOptions(8)), -1);
      },
      [](const Job& job) { return grid_solution_in_memory(job); },
      [](Job& job) { release_grid_solution(job); },
      [](Job& job) { save_and_release_innovations(job, job.settings.population_size); },
      [](Job& job) { deallocate_population_characteristics(job); },
  };
  return steps;
}

void rerun_on_kept_population(Job& job, const RepeatedRunSteps& steps) {
  steps.trial.solve_life_cycle(job);
  // The restore has to come before the simulation, which would otherwise continue from the
  // population the previous run left in the store.
  start_from_kept_population(job, steps.trial.starting_population);
  steps.trial.simulate_population(job);
}
