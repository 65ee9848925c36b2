#pragma once
#include "core/job.h"
#include "jobs/job_kind.h"

// The subsystem steps a job kind runs, in the dispatcher's order; tests put
// recording steps in their place to see each kind's sequence.
struct JobSteps {
  using Step = void (*)(Job&);
  using Query = bool (*)(const Job&);
  Step grid_set_up, solve_life_cycle, release_grid_solution;
  Step init_innovations, starting_population, simulate_population, save_and_release_innovations;
  Step reference_data_projection, analyses, release_population;
  Step tax_test1, tax_test2, estimation, intertemporal_elasticities, budget_search,
      general_equilibrium;
  Query grid_solution_in_memory, population_in_memory;
};
// The system's own steps.
const JobSteps& subsystem_steps();

// Runs the loaded job; releases the population store when one is left in memory.
void run_job(Job& job, const JobSteps& steps = subsystem_steps());
