#pragma once
#include <string>

#include "core/job.h"

inline constexpr int kFirstLoad = 0;
inline constexpr int kComparisonReload = 1;

// Loads job workbook `job_file_name` into `job`: option records, run-wide
// settings, directories and derived parameters. `announce` writes the version
// check and banner (the job loop's loads). When the workbook library finds no
// workbook left, returns with run.job_counter at 1000 or more and nothing made.
void load_job(Job& job, const std::string& job_file_name, int load_mode, bool announce);

// Settings derived from the adjusted options, exposed for tests.
void derive_save_flags(Job& job);
void derive_pension_age_extremes(Job& job);
void derive_run_counts(Job& job);
