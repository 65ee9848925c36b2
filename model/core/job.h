#pragma once
// Everything one job allocates, passed by reference to the steps of the job.
// The job loop frees a job's records by resetting these members.

#include "core/job_options.h"
#include "core/job_settings.h"
#include "core/run.h"
#include "core/warning_log.h"
#include "decisions/state_grid.h"
#include "decisions/tax_interface_tables.h"
#include "innovations/innovation_arrays.h"
#include "population/population_store.h"

struct Job {
  explicit Job(Run& run) : run(run) {}

  Run& run;
  JobOptions options;
  JobSettings settings;
  WarningLog warnings;
  PopulationStore population;
  Innovations innovations;
  TaxInterfaceTables tax_tables;
  StateGrid state_grid;

  Console& console() { return run.console; }
};
