#pragma once
// The bundled example job, set up for an estimation of the single adult's discount factor (ModelOptions element 2)
// from the mean log consumption of singles and couples at 20: the job loader
// stops an estimation job, so the estimation options, the moment count and
// the targets are filled here. The job simulates one year forward unless
// asked for more: the moments are those of the reference year.
//
// Made small when given a root to lay over the example (the tests'
// testdata/small_uk: its generators at 300 starting records): then one birth
// cohort, born 1995, so that every starting adult is 20 in 2015, and a coarse
// grid.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/job.h"
#include "core/nint.h"
#include "estimation/estimation_services.h"
#include "innovations/innovations.h"
#include "jobs/run_job.h"
#include "population/kept_starting_population.h"
#include "population/starting_population.h"
#include "estimation/moment_layout.h"
#include "jobs/load_job.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"

struct EstimationExampleJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, root.path()};
  Job job{run};

  static constexpr double kTrueDiscountFactor = 0.97;

  // `years_forward`: the simulated years, SimulationFrameOptions element 4;
  // `seed`: the seed of the innovations' draws.
  explicit EstimationExampleJob(const std::filesystem::path& small_root = {},
                                int years_forward = 1, int seed = 17) {
    const auto example = std::filesystem::path(EXAMPLES_DIR) / "uk";
    const auto book = root.path() / "Job File1";
    for (const char* folder : {"base_files", "analysis_files"})
      std::filesystem::copy(example / folder, root.path() / folder,
                            std::filesystem::copy_options::recursive);
    std::filesystem::copy(example / "Job File1", book);
    if (!small_root.empty()) make_small(small_root);
    set_job_table_cell(book, 42, 4, std::to_string(years_forward));
    start_run_stopwatch(run.stopwatch);
    run.uniform_generator.use_seed(seed);
    load_job(job, "Job File1", kFirstLoad, false);

    OptionRecord& eo = job.options.EstimationOptions;
    eo(1) = 1;  // an estimation job
    eo(7) = 1;  // one search pass
    job.options.SolverOptions(9) = 1;  // line search, one parameter
    eo(11) = 1;                        // slot 1: ModelOptions element 2
    // The box, not centred on the truth. Above about 0.98 the moment turns
    // (the patient single's consumption jumps), so the box stays below.
    eo(61) = 0.98;
    eo(62) = 0.945;
    eo(161) = 1;  // mean log consumption by age, singles and couples
    eo(162) = 1;
    eo(163) = 20;
    eo(164) = 20;
    size_estimation_targets(job);
  }

  void make_small(const std::filesystem::path& small_root) {
    const auto book = root.path() / "Job File1";
    std::filesystem::copy(small_root, root.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    for (int element : {10, 11}) set_job_table_cell(book, 42, element, "1995");
    set_job_table_cell(book, 42, 12, "1");  // one birth cohort
    // Wage points at the youngest age and later; wealth points at the
    // youngest age, later and after the forced retirement.
    const std::pair<int, const char*> grid[] = {{13, "3"}, {14, "4"}, {17, "5"}, {18, "6"},
                                                {20, "5"}};
    for (const auto& [element, points] : grid) set_job_table_cell(book, 30, element, points);
  }

  // What the estimation job does before its first model run: the grid, the
  // quiet flags, innovations, starting population (kept for every
  // simulation) and its conversion to the prices of the saved output.
  void prepare_population(const EstimationServices& services) {
    subsystem_steps().grid_set_up(job);
    job.settings.save_grids_flag = job.settings.save_output_flag = 0;
    job.settings.progress_messages_on = 0;
    init_simulation_innovations(job);
    keep_starting_population_for_reruns(job);
    initialise_starting_population(job);
    services.uprate_store(job, nint(job.options.ModelOptions(12)),
                          nint(job.options.SimulationFrameOptions(8)), -1);
  }
};
