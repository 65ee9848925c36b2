#pragma once
// The parallel loop that moves every benefit unit of the population one
// period forward or backward at the simulated age, in blocks of rows handed
// out one at a time; each unit is stepped through its reference adult.
//
// A unit step writes the store rows of its own unit and the driver's per-row
// work arrays at those rows, and reaches next year's partner. The rows step
// as in one serial loop in row order: in parallel, rows linked as partners
// (whose steps can share cells) form a group stepped in row order by one
// thread. The closing of a unit's year that reaches other units' rows (a
// marriage, a break-up, a death with heirs) and the hand-over of a grown
// child's history are recorded during the loop and run after it, on the
// calling thread in row order, so the result is the same whatever the
// number of threads. The trial counter is the one value units share; it is
// raised under a lock.

#include <cstdint>

#include "core/job.h"
#include "simulation/simulation_work.h"
#include "simulation/unit_step/unit_step_callees.h"

// What the driver fixes for one loop over the blocks of rows.
struct BlockLoopArguments {
  int highest_block = -1;  // blocks 0..highest_block; below 0 nothing runs
  int block_size = 1;      // block i holds rows i * size + 1 .. (i + 1) * size
  int direction = 1;       // +1 forward, -1 backward
  int policy_flag_1 = 0, policy_flag_2 = 0;
  int last_period = 0, first_period = 0;                      // the columns a step may touch
  double upper_wealth_bound = 0.0, lower_wealth_bound = 0.0;  // at the age
  // Below this many rows in the window the rows run on the calling thread, in
  // row order (the same result as the groups run in parallel).
  std::int64_t min_parallel_rows = 16;
};

// `trial_counter` counts the units that need an inheritance (backward pass).
// The decisions, the state bounds, `age_index`, `precomputed_decisions` and
// the inheritance-age profile are read from `work`.
void simulate_population_block_omp(Job& job, SimulationWork& work, const BlockLoopArguments& args,
                                   int& trial_counter);

// The same loop with the given decision, forward and backward routines.
void run_population_block_loop(Job& job, SimulationWork& work, const BlockLoopArguments& args,
                               int& trial_counter, const UnitStepCallees& callees);
