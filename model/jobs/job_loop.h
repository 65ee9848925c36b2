#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>

#include "core/run.h"

// "Job File" followed by the job number, with no blank and no leading zero.
std::string job_file_name_for(int job_counter);

// Runs every job of the job list in the run's root directory; returns 0.
int run_all_jobs(Run& run);

// The program: runs the jobs in `root` (the current directory by default). A
// fatal stop prints its lines and prompt, waits for Enter and returns 1.
int run_model(std::ostream& out, std::istream& in,
              const std::filesystem::path& root = std::filesystem::current_path());
