#pragma once
// The run-wide settings that an experiment changes while its trials run, and
// their restore. Quiet trials write no grid files and no population and show
// no progress lines; a search that reruns the model many times also keeps the
// solution in memory (one grid slice) and reuses the population store.

#include "core/job.h"

struct TrialSettings {
  double grid_slices = 1;  // GridOptions element 6
  int save_grids_flag = 0;
  int save_output_flag = 0;
  int progress_messages_on = 1;
  int population_reuse_allowed = 0;
  int population_from_data_flag = 0;
};

// The job's settings as they stand.
TrialSettings current_trial_settings(const Job& job);

// Quiet trials: no grid files, no saved population, no progress lines.
void make_trials_quiet(Job& job);
// Also one grid slice (the solution stays in memory) and population reuse.
void keep_solution_and_population(Job& job);
// After the first trial: later trials reset the population in the store
// instead of building it from starting_pop.dat.
void reuse_population_from_now_on(Job& job);

// Puts back what `before` remembered: the grid slices, both save flags and
// the from-data flag as they were; progress lines on and population reuse
// off, as every job starts.
void restore_trial_settings(Job& job, const TrialSettings& before);
