#pragma once
// Run-wide state: what lives from program start to its end, across jobs.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "core/background_release.h"
#include "core/console.h"
#include "core/run_stopwatch.h"
#include "innovations/uniform_generator.h"

// What the life-cycle solution takes from outside the model (the per-age
// solver, the system's memory figures); tests put their own in place.
struct SolutionServices;

inline constexpr double kModelVersion = 3.23;
inline constexpr const char* kModelReleaseDate = "(12 June 2020)";

struct Run {
  Run(std::ostream& out, std::istream& in, std::filesystem::path root)
      : console(out, in), root_directory(std::move(root)) {}

  Console console;
  int mpi_rank = 0;
  int mpi_task_count = 1;
  std::string task_count_text;
  double model_version = kModelVersion;
  std::string model_release_date = kModelReleaseDate;
  std::filesystem::path root_directory;
  RunStopwatch stopwatch;
  // The one uniform generator of the run; tests inject a seed with use_seed.
  UniformGenerator uniform_generator;
  int job_counter = 1;
  int tax_input_count = 119;
  std::string job_file_name;
  // Null: the model's own solution services.
  std::shared_ptr<const SolutionServices> solution_services;
  // Large stores a job is done with, given back while the job goes on; a job
  // ends when they are gone.
  BackgroundRelease background_release;

  // Kept from the previous job by jobs that set up no directories of their own
  // (the fertility-cache job and the tax tests).
  std::filesystem::path job_directory;
  std::filesystem::path grids_directory;
};
