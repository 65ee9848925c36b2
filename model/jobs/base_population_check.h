#pragma once
// A job that compares its population with a base one (decile or high-level
// differences) needs the base's saved population to be there. Checked when
// the job is loaded, so that a missing base stops the job before its
// solution and simulation, naming the folder and the file, rather than at
// its analyses hours later.

#include "core/job.h"

// For a job whose kind runs the population analyses: with the decile
// differences (AnalysisOptions 34 above 0.1 and 35 above 0.5) the base lies
// in simulations/<base_simulation_name> when element 40 is 0.5 or more, else
// in the job's base-files folder; with the high-level differences (73 above
// 0.1 and 74 above 0.5) in the base-files folder. A folder without
// popn_reference.dat is a fatal stop naming both.
void check_base_population_present(const Job& job);

// A job that would compare a base population with itself: its own folder,
// simulations/<job_name>, where it saves its population (or, for a job that
// only solves, from which its analyses read it), is the folder of a base it
// compares with (the decile base by base_simulation_name or the base-files
// folder, or the high-level base in the base-files folder; links followed).
// Checked at load, before the job writes anything into its folder; a fatal
// stop naming the job, its folder and the setting that names the base.
void check_base_population_not_replaced(const Job& job);
