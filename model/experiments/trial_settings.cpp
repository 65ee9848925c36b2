/*
 * Takes a snapshot of the settings that trials change, applies the changes and puts the settings
 * back. The snapshot must be taken before any of the other functions run, since it is the only
 * record of the earlier values.
 */
#include "experiments/trial_settings.h"

TrialSettings current_trial_settings(const Job& job) {
  const JobSettings& js = job.settings;
  TrialSettings t;
  t.grid_slices = job.options.GridOptions(6);
  t.save_grids_flag = js.save_grids_flag;
  t.save_output_flag = js.save_output_flag;
  t.progress_messages_on = js.progress_messages_on;
  t.population_reuse_allowed = js.population_reuse_allowed;
  t.population_from_data_flag = js.start_from_cross_section;
  return t;
}

void make_trials_quiet(Job& job) {
  job.settings.save_grids_flag = 0;
  job.settings.save_output_flag = 0;
  job.settings.progress_messages_on = 0;
}

// Touches only these two settings; a search that also wants quiet trials calls make_trials_quiet
// as well.
void keep_solution_and_population(Job& job) {
  job.settings.population_reuse_allowed = 1;
  job.options.GridOptions(6) = 1;
}

void reuse_population_from_now_on(Job& job) { job.settings.start_from_cross_section = 0; }

void restore_trial_settings(Job& job, const TrialSettings& before) {
  JobSettings& js = job.settings;
  js.population_reuse_allowed = 0;
  job.options.GridOptions(6) = before.grid_slices;
  js.save_grids_flag = before.save_grids_flag;
  js.save_output_flag = before.save_output_flag;
  js.progress_messages_on = 1;
  js.start_from_cross_section = before.population_from_data_flag;
}
