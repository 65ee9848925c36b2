#pragma once
// A small job loaded from a synthetic workbook for the tests of the unit
// steps: the loader and the parameter derivation, optionally the state grid,
// the simulation's innovations, and a store allocated as the simulation
// allocates it, with the work arrays every unit step reads.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "core/job.h"
#include "decisions/grid/axes_su.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "population/population_store.h"
#include "simulation/simulation_work.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"

struct LoadedSimulationJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};
  SimulationWork work;

  // `rows` store rows over `years` columns, the reference period in column
  // `reference_period`; the grid is built when `with_grid`.
  void load(JobWorkbook& wb, int rows, int years, int reference_period, std::uint64_t seed,
            bool with_grid) {
    wb.write(root);
    load_job(job, "Job File1", kFirstLoad, false);
    run.job_directory = root.path() / "simulations" / "chain";
    run.grids_directory = root.path() / "grids";
    std::filesystem::create_directories(run.job_directory);
    std::filesystem::create_directories(run.grids_directory);
    if (with_grid) AXES_SU(job);
    run.uniform_generator.use_seed(seed);
    job.settings.population_size = rows;
    job.settings.health_innovations_on = 0;
    init_simulation_innovations(job);

    PopulationStore& p = job.population;
    p.years_held = years;
    p.reference_period = reference_period;
    allocate_population_characteristics(job, rows, years);
    p.unit_count = rows;
    work.unit_contribution_rate.resize(rows);
    work.child_group_age_offsets.resize(std::max(job.settings.child_group_count, 1));
    work.child_group_age_offsets.fill(99);
  }
};
