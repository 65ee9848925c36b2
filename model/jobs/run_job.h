#pragma once
#include "core/job.h"

enum class JobKind {
  kReferenceDataProjection,
  kTaxTest1,
  kTaxTest2,
  kFertilityCache,
  kEstimation,
  kIntertemporalElasticities,
  kBudgetBalanceSearch,
  kSimulateOnly,
  kGeneralEquilibrium,
  kSolveAndOrSimulate,
};

// The first switch that is on decides what the job does.
JobKind choose_job_kind(const JobOptions& options);

// Whether the job runs the population simulation (which saves its population
// when save_output_flag is set): every kind but the reference projection, the
// tax tests, the fertility cache and a solve-only job.
bool job_simulates_population(const JobOptions& options);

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
