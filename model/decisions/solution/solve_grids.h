#pragma once
// Backward induction over one grid slice: starting from the value function
// of the age just above the slice, solves the ages `highest` down to `lowest`
// through the per-age solver, gathers each age's result table into the
// slice's vectors, prints the progress lines and stores the slice file and,
// for the next younger slice, the link file.
//
// Start roads: the oldest age starts from the terminal link; otherwise the
// link comes from the older slice's link file, or with one age per slice from
// the older slice's own file; a limited analysis whose upper age lies inside
// its slice restores the slice's stored file and keeps the stored results of
// the ages above it. Blocks of ages a call does not solve (a limited
// analysis below its lower age) come from the slice's stored file when one
// exists, else hold -999.
//
// With more than one slice the slice and link files are always written, since
// the next younger slice and the simulation read them; with one slice only
// when grids are saved, and the solution then stays in `job.grid_solution`.

#include <string>

#include "decisions/solution/age_solver.h"
#include "decisions/solution/solution_layout.h"

struct SliceCall {
  int highest = 0;  // index of the oldest age solved
  int lowest = 0;   // index of the youngest age solved
  SlicePointCounts point_counts;  // over the ages whose blocks the slice's vectors hold
  int slice = 0;
  int ages_per_slice = 0;
};

// `limited_switch` is NINT(ModelOptions element 23); it is 0 after the call.
void solve_grids(Job& job, const AgeSolver& solve_age, const SliceCall& call, int& limited_switch);

// An interval as the timing lines show it: "  12.35 seconds." below 999
// seconds, else in minutes ("  20.00 minutes.").
std::string interval_text(double seconds);

// The stopwatch interval since the previous timing line: "  12.35 seconds."
// below 999 seconds, else in minutes; moves the mark.
std::string stopwatch_interval_text(RunStopwatch& stopwatch);
