#pragma once
// The top of the life-cycle solution: projects (and checks) the resources
// the solution takes, then solves the slices of ages from the oldest to the
// youngest, or in a limited analysis only the slices of its ages.

#include "core/job.h"
#include "decisions/solution/solution_services.h"

// With the run's solution services (the model's own unless a test set them).
void solve_life_cycle_model(Job& job);
void solve_life_cycle_model(Job& job, const SolutionServices& services);

// True when a single-slice solution is kept in memory.
bool grid_solution_in_memory(const Job& job);
void release_grid_solution(Job& job);
