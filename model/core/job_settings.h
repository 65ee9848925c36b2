#pragma once
// Run-wide values that a job load sets beside the option records: the names and
// settings that come with the job workbook and the counts the loader derives.
// The next load overwrites them.

#include <array>
#include <filesystem>
#include <string>

#include "core/arrays.h"

struct JobSettings {
  // From the job workbook.
  std::string job_name;
  std::string base_files_set_name;
  std::string innovations_simulation_name;
  std::string base_simulation_name;
  std::string reference_simulation_name;
  std::array<std::string, 4> comparison_job_names;
  std::array<int, 4> comparison_job_bounds{};
  int comparison_job_count = 0;
  // Six values per comparison job k = 1..4; value 2 asks for the state grid
  // to be rebuilt before the simulation passes of that job.
  std::array<double, 24> comparison_job_settings{};
  double comparison_job_setting(int job, int value) const {
    return comparison_job_settings[static_cast<std::size_t>((job - 1) * 6 + value - 1)];
  }

  // Taken from the workbook's job settings on a first load.
  int innovations_from_base_files = 0;
  int innovations_from_simulation = 0;
  int health_innovations_on = 0;  // save_innovations_flag: keep the health draws, save the set
  int start_from_cross_section = 0;
  int simulate_reference_cross_section = 0;
  int starting_record_count = 0;
  int reference_cross_section_year = 0;
  int grids_from_reference = 0;
  std::filesystem::path base_files_directory;

  // Set at every load.
  int job_table_rows = 0;
  int job_table_columns = 0;
  int tax_schedule_rows = 0;
  int age_count = 0;
  int progress_messages_on = 1;
  int save_grids_flag = 0;
  int save_output_flag = 0;
  std::array<int, 1> CommsFlags{};

  // Adjustments before the option rules.
  int population_reuse_allowed = 0;
  int value_accuracy_level = 0;
  int restore_minimum_wage = 0;
  double time_endowment = 1.0;

  // Derived by the rest of the load.
  int earliest_schedule1_age = 0;
  int last_age_before_schedule1 = 0;
  int earliest_pension_age = 0;
  int latest_pension_age = 0;
  int wage_penalty_age = 0;
  int uses_solved_decisions = 0;
  int population_size = 0;
  int birth_cohort_count = 0;
  int labour_choice_count = 0;
  int child_group_count = 0;
  int tax_output_count = 0;
  int child_place_count = 0;
  double pension_scale_value = 0.0;
  // An estimation job's number of moments (M) and of first-stage parameters.
  int moment_count = 0;
  int first_stage_count = 0;
  // Year frame: the reference year of the population and, for a projection
  // from reference data, the year its evolving cross-section was projected to.
  int reference_year = 0;
  int evolving_cross_section_year = 0;
  // Lines 5 and 6 of the header of the last saved population loaded.
  int loaded_reference_year = 0;
  int loaded_cross_section_year = 0;
  // The calendar year from which the family events of the cross-section are
  // projected, set by the starting-population set-up. That set-up also takes
  // reference_cross_section_year as the data (and price) year of the
  // population it starts from and loaded_cross_section_year as the year its
  // cross-section had been projected to, and overwrites both.
  int demographic_projection_start_year = 0;
  // The demographic age offset: table ages below the lowest age of the life
  // course, set by the parameter derivation.
  int first_table_age = 0;

  // Set while the parameter workbooks are read.
  int region_count = 0;
  int migration_year_count = 0;
  int contribution_data_width = 0;
  int contribution_data_year_count = 0;
  int health_state_count = 0;
  // 1 unless the starting population comes from a saved reference population:
  // the starting-population set-up sets it for each simulation, and the
  // history completion draws the years before the reference year only at 1.
  // The derivation, which runs before, sees 1 and fills risky_r; a saved set
  // then gives the years it holds.
  int fresh_population_flag = 1;
  int ng1_first_column = 0, ng1_last_column = 0;
  int ng2_first_column = 0, ng2_last_column = 0;
  int hl2_first_column = 0, hl2_last_column = 0;
  int hl3_first_column = 0, hl3_last_column = 0;

  // State-space dimensions and pension state.
  int wage_shock_node_count = 0;
  int shock_node_combination_count = 0;
  // Evaluation points per discrete out-turn (node combinations of the
  // continuous shocks in force) up to and above the maximum employment age.
  int nodes_per_outcome_working = 1;
  int nodes_per_outcome_later = 1;
  int pp_dimension_suppressed = 0;
  int pension_state_mode = 0;
  int employment_option_mode = 0;
  int grid_dimension_count = 0;  // 0 until counted: the grid then sizes itself
};
