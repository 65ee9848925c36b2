#pragma once
// The solved decision rules of the simulated age: read per slice of ages (from
// the solution kept in memory or the slice file of the grids directory) as
// the age loop enters the slice, and cut to the points of the age.

#include "core/job.h"
#include "simulation/simulation_work.h"

// The pass state that decides whether a slice must be read again.
struct DecisionRulePassState {
  int direction = 1;           // +1 forward, -1 backward
  int trial = 1;               // inheritance trial of a backward pass
  int forward_iteration = 1;   // forward projection iteration
  bool first_period_of_sweep = true;
  bool backward_pass_ran = false;  // earlier in this simulation
};

// Called at the start of every age loop of a pass.
void start_decision_rule_pass(Job& job, SimulationWork& work, int direction);
// Called for every age of a pass, `work.age_index` already set.
void set_up_age_decision_rules(Job& job, SimulationWork& work, const DecisionRulePassState& pass);
// Releases the rules of the simulation, and the solution kept in memory.
void release_decision_rules(Job& job, SimulationWork& work);
