#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>

#include "core/run.h"

// "Job File" followed by the job number, with no blank and no leading zero.
std::string job_file_name_for(int job_counter);

// Runs every job of the job list in the run's root directory; returns 0.
int run_all_jobs(Run& run);

// The program: runs the jobs in `root`. A fatal stop prints its lines and
// prompt, waits for Enter and returns 1; so does a file-system error that
// reaches this far, with the path and the system's reason.
int run_model(std::ostream& out, std::istream& in, const std::filesystem::path& root);
// The same in the current directory; one that cannot be read (deleted while
// the program starts) is a fatal stop.
int run_model(std::ostream& out, std::istream& in);
