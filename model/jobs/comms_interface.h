#pragma once
// The model's only door to the workbook library. A workbook error becomes a
// fatal stop with the library's lines.

#include <string>

#include "core/job.h"

// Reads the job workbook into the job table and the workbook's names and
// settings; returns the mode copy as the library leaves it, and the job
// settings vector.
struct ModelParamsCall {
  int load_mode_copy = 0;
  std::array<int, 14> job_settings{};
};
ModelParamsCall load_model_params(Job& job, const std::string& job_file_name, int load_mode);

// Sets up the job's directories into run.job_directory and run.grids_directory.
void save_job_files(Job& job, int load_mode_copy, const std::string& job_file_name);
