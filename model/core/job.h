#pragma once
// Everything one job allocates, passed by reference to the steps of the job.
// The job loop frees a job's records by resetting these members.

#include <memory>

#include "core/job_options.h"
#include "core/job_settings.h"
#include "core/migration_tables.h"
#include "core/run.h"
#include "core/warning_log.h"
#include "decisions/grid/state_grid.h"
#include "decisions/solution/grid_solution.h"
#include "estimation/estimation_targets.h"
#include "innovations/innovation_arrays.h"
#include "parameters/derived_parameters.h"
#include "population/population_store.h"

struct KeptStartingPopulation;
struct SavedPopulationReadAhead;

struct Job {
  explicit Job(Run& run) : run(run) {}

  Run& run;
  JobOptions options;
  JobSettings settings;
  WarningLog warnings;
  PopulationStore population;
  Innovations innovations;
  StateGrid state_grid;
  // The solved slice kept in memory when the job has a single slice (vectors
  // 1 to 9), until the simulation or the job's dispatcher releases it.
  GridSolution grid_solution;
  DerivedParameters derived;
  // Sized by the load of an estimation job.
  EstimationTargets estimation_targets;

  // Read with the parameter workbooks and kept for the job.
  MigrationTables migration;
  Array3<double> pension_contribution_data;  // 99 x contribution_data_width x years
  Array2<double> health_pair_table;          // h*h pairs x 2 (up to and above an age)
  Array2<double> pension_revaluation_factors;  // age_count x 7, pension-state modes 2 to 4
  // Copies of the starting cross-section by birth cohort (rows) without and
  // with tertiary education (columns 1, 2), counted when it is read with
  // graduation tracking on (SimulationFrameOptions element 91).
  Array2<std::int32_t> cohort_education_counts;
  // The starting population as the set-up built it, kept while the store
  // holds it and reuse is allowed (population/kept_starting_population.h).
  std::shared_ptr<KeptStartingPopulation> kept_starting_population;
  // The saved population the job starts from, read at its load and kept
  // until its first start (population/saved_population_read_ahead.h).
  std::shared_ptr<SavedPopulationReadAhead> saved_population_read_ahead;

  Console& console() { return run.console; }
};
