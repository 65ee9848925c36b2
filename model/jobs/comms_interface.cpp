#include "jobs/comms_interface.h"

#include "comms/comms.h"
#include "core/fatal.h"

namespace {

template <typename Call>
void calling_comms(Call&& call) {
  try {
    call();
  } catch (const comms::WorkbookError& error) {
    fatal_stop(error.lines());
  }
}

}  // namespace

ModelParamsCall load_model_params(Job& job, const std::string& job_file_name, int load_mode) {
  ModelParamsCall result;
  result.load_mode_copy = load_mode;
  JobSettings& s = job.settings;
  comms::ModelParams params;
  params.job_name = s.job_name;
  calling_comms([&] {
    comms::LOAD_MODELPARAMS(job.run.root_directory, job_file_name, params, result.load_mode_copy,
                            kJobTableColumns, 17, job.options.JobParameterTable.data(),
                            job.run.job_counter, 14, kJobTableRows, s.CommsFlags);
  });
  if (job.run.job_counter >= comms::kNoJobLeft) return result;
  s.job_name = params.job_name;
  s.base_files_set_name = params.base_files_set_name;
  s.innovations_simulation_name = params.innovations_simulation_name;
  s.base_simulation_name = params.base_simulation_name;
  s.reference_simulation_name = params.reference_simulation_name;
  s.comparison_job_names = params.comparison_job_names;
  s.comparison_job_bounds = params.comparison_job_bounds;
  s.comparison_job_count = params.comparison_job_count;
  s.comparison_job_settings = params.comparison_job_settings;
  result.job_settings = params.job_settings;
  return result;
}

void save_job_files(Job& job, int load_mode_copy, const std::string& job_file_name) {
  const JobSettings& s = job.settings;
  calling_comms([&] {
    comms::JOBFILESSAVE(load_mode_copy, s.grids_from_reference, s.reference_simulation_name,
                        job.run.grids_directory, job.run.job_directory, job.run.root_directory,
                        s.base_files_directory, job_file_name, s.job_name);
  });
}
