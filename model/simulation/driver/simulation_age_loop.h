#pragma once
// The age loop of one period sweep: for every age of the pass, in the pass's
// order, the per-age switches, decision rules and state bounds are prepared on
// the main thread and the unit steps of all rows then run in parallel blocks.

#include "core/job.h"
#include "simulation/driver/simulation_progress.h"
#include "simulation/driver/simulation_services.h"
#include "simulation/simulation_work.h"

// Where a pass stands; the unit steps of an age see its window and direction.
struct PassState {
  int direction = 1;  // +1 forward, -1 backward
  int trial = 1;      // inheritance trial of a backward pass
  int comparison_index = 0;
  int first_period = 0, last_period = 0;  // the columns a unit step may touch
  int iteration = 1;                      // forward projection iteration
  bool first_sweep = true;                // the sweep is the first of its pass
  bool period_by_period_sweep = false;    // one period of a period-by-period pass
  bool backward_pass_ran = false;         // earlier in this simulation
  int trial_counter = 0;                  // units that need an inheritance
};

// `age_index` of the age that the unit steps read, with the age of each child
// group's children at that age: age - (DemographicOptions 7 + 2k) for group
// k when the adult is at least that old, else 99.
void set_child_group_age_offsets(const Job& job, SimulationWork& work, int age);

void run_age_loop(Job& job, SimulationWork& work, const SimulationServices& services,
                  SimulationProgress& progress, PassState& pass);
