#include "jobs/load_job.h"

#include <algorithm>

#include "comms/comms.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "estimation/moment_layout.h"
#include "jobs/announce_job.h"
#include "jobs/base_population_check.h"
#include "jobs/comms_interface.h"
#include "jobs/cost_input_checks.h"
#include "jobs/job_kind.h"
#include "jobs/job_records.h"
#include "jobs/load_input_checks.h"
#include "jobs/load_option_updates.h"
#include "jobs/load_parameter_workbooks.h"
#include "jobs/option_adjustments.h"
#include "jobs/option_rules.h"
#include "jobs/option_write_back.h"
#include "jobs/population_size.h"
#include "jobs/solution_option_checks.h"
#include "jobs/state_space_dimensions.h"
#include "jobs/tax_rate_notes.h"
#include "jobs/year_frame.h"
#include "population/saved_population_read_ahead.h"

namespace {

void take_job_settings(JobSettings& s, const std::array<int, 14>& v, const Run& run) {
  s.innovations_from_base_files = v[3];
  s.innovations_from_simulation = v[4];
  s.health_innovations_on = v[5];
  s.start_from_cross_section = v[6];
  s.simulate_reference_cross_section = v[7];
  s.starting_record_count = v[8];
  s.reference_cross_section_year = v[9];
  s.grids_from_reference = v[10];
  s.base_files_directory = run.root_directory / "base_files" / s.base_files_set_name;
}

// The smallest or largest rounded age of a pension-age schedule block.
int schedule_age(const OptionRecord& policy, int block_start, bool largest) {
  int result = nint(policy(block_start));
  for (int offset : {3, 5, 7, 10, 12, 14}) {
    const int age = nint(policy(block_start + offset));
    result = largest ? std::max(result, age) : std::min(result, age);
  }
  return result;
}

bool uses_solved_decisions(const JobOptions& o) {
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const OptionRecord& po = o.PensionOptions;
  const bool pensions_decided = po(11) > 0.5 && mo(26) > 0.5;
  return mo(33) > 0.5 || sf(62) < 0.5 || (sf(61) < 0.5 && o.EmploymentOptions(1) > 0.5) ||
         mo(47) > 0.5 || mo(64) > 0.5 || (sf(63) < 0.5 && o.PolicyParameters(44) > 0.5) ||
         (sf(65) < 0.5 && pensions_decided && po(13) > 0.5) ||
         (sf(64) < 0.5 && pensions_decided && po(12) > 0.5);
}

int labour_choice_count(const OptionRecord& eo) {
  if (eo(1) < 0.5) return eo(3) < 0.5 ? 1 : 2;
  if (eo(2) < 0.5) return eo(22) < 0.5 ? 2 : nint(eo(23));
  return 3;
}

// The targets of an estimation job are sized for its moments, but no load
// of them exists: the job stops here.
void stop_estimation_job(Job& job, int load_mode_copy) {
  if (load_mode_copy != kFirstLoad || !(job.options.EstimationOptions(1) > 0.1)) return;
  size_estimation_targets(job);
  fatal_stop({"routine for loading estimation parameters needs to be updated"});
}

bool sets_up_directories(const JobOptions& o) {
  return o.ModelOptions(31) < 0.5 && o.AnalysisOptions(52) + o.AnalysisOptions(53) < 0.5;
}

void derive_child_place_count(Job& job) {
  const JobOptions& o = job.options;
  int places = 0;
  if (o.ModelOptions(19) > 0.5) {
    const int groups = nint(o.DemographicOptions(7));
    for (int k = 1; k <= groups; ++k) places += nint(o.DemographicOptions(6 + 2 * k));
  }
  job.settings.child_place_count = places;
}

// A job that starts its simulation from a saved population reads the whole
// set now: a fault in any of its files then stops the load, not the start
// that follows the solve. The set-up starts from what was read.
void read_starting_population_ahead(Job& job) {
  const JobOptions& o = job.options;
  const JobSettings& js = job.settings;
  if (!job_simulates_population(o) || o.ModelOptions(30) > 0.5 || js.start_from_cross_section == 1)
    return;
  read_saved_population_ahead(job, js.base_files_directory, js.population_size);
}

}  // namespace

void derive_save_flags(Job& job) {
  const OptionRecord& mo = job.options.ModelOptions;
  JobSettings& s = job.settings;
  if (mo(63) > 0.5) {
    s.save_grids_flag = 0;
    s.save_output_flag = 0;
  } else {
    s.save_grids_flag = 1;
    s.save_output_flag = mo(59) > 0.5 ? 0 : 1;
  }
}

void derive_pension_age_extremes(Job& job) {
  const OptionRecord& policy = job.options.PolicyParameters;
  JobSettings& s = job.settings;
  s.earliest_schedule1_age = schedule_age(policy, 70, false);
  s.last_age_before_schedule1 = s.earliest_schedule1_age - 1;
  s.earliest_pension_age = schedule_age(policy, 87, false);
  s.latest_pension_age = schedule_age(policy, 132, true);
  const OptionRecord& eo = job.options.EmploymentOptions;
  s.wage_penalty_age = eo(12) > 0.5 ? s.earliest_pension_age : nint(eo(9));
}

void derive_run_counts(Job& job) {
  const JobOptions& o = job.options;
  JobSettings& s = job.settings;
  s.uses_solved_decisions = uses_solved_decisions(o) ? 1 : 0;
  s.birth_cohort_count = nint(o.SimulationFrameOptions(12));
  s.labour_choice_count = labour_choice_count(o.EmploymentOptions);
  s.child_group_count = nint(o.ModelOptions(19) * o.DemographicOptions(7));
  if (s.child_group_count < 2) s.child_group_count = 1;
  s.tax_output_count = nint(o.PolicyParameters(13));
}

void load_job(Job& job, const std::string& job_file_name, int load_mode, bool announce) {
  JobSettings& s = job.settings;
  s.progress_messages_on = 1;
  s.job_table_rows = kJobTableRows;
  s.job_table_columns = kJobTableColumns;
  if (load_mode == kComparisonReload) job.options.JobParameterTable.clear();
  job.options.JobParameterTable.resize(kJobTableRows, kJobTableColumns);

  s.CommsFlags[0] = job.run.mpi_task_count <= 1 ? 1 : 0;
  const int job_counter = job.run.job_counter;
  const ModelParamsCall call = load_model_params(job, job_file_name, load_mode);
  if (job.run.job_counter >= comms::kNoJobLeft && load_mode == kComparisonReload) {
    // A comparison job that is not there is no end of the job list (and the
    // mode copy, untouched, is no short-run flag): the current job cannot go
    // on without it.
    job.run.job_counter = job_counter;
    fatal_stop({"unable to find the comparison job \"" + job_file_name + "\"",
                "expected its job workbook in the root directory " +
                    job.run.root_directory.string()});
  }
  if (call.load_mode_copy == 1)
    fatal_stop({"model code not updated to accommodate short-run analysis.",
                "Please contact TOVEK for support"});
  if (job.run.job_counter >= comms::kNoJobLeft) return;

  // A first load takes the run-wide settings of the workbook; a reload keeps
  // those of the first load and releases what that load created.
  if (load_mode == kFirstLoad) take_job_settings(s, call.job_settings, job.run);
  else release_records_for_reload(job);
  create_option_records(job);
  if (load_mode == kFirstLoad && announce) announce_job(job);
  // A comparison job reloaded by the analyses runs none of its own.
  if (load_mode != kComparisonReload) report_comparisons_turned_off(job);
  adjust_dependent_options(job);
  apply_option_rules(job);
  if (load_mode != kComparisonReload) report_negative_tax_rates(job);

  derive_save_flags(job);

  derive_pension_age_extremes(job);
  store_options_in_job_table(job);
  derive_run_counts(job);
  check_solution_options(job);
  derive_population_size(job);
  stop_estimation_job(job, call.load_mode_copy);
  if (load_mode == kFirstLoad) check_base_population_not_replaced(job);
  if (sets_up_directories(job.options)) save_job_files(job, call.load_mode_copy, job_file_name);
  if (load_mode == kFirstLoad) check_base_population_present(job);
  load_parameter_workbooks(job);
  check_cost_inputs(job);
  derive_child_place_count(job);
  set_year_frame_and_lower_bound_of_resources(job);
  derive_wage_profile_schedules(job);
  adjust_couple_and_pension_options(job);
  derive_pension_scale_value(job);
  derive_state_space_dimensions(job);
  set_pension_axes(job);
  if (load_mode != kComparisonReload) {
    check_inputs_at_load(job);
    read_starting_population_ahead(job);
  }
}
